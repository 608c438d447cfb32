// Screen capture: the render target's picture written as an uncompressed 24-bit bitmap file with the
// first free number. The file is created exclusively, so a file that appears meanwhile is never
// overwritten, and a file that could not be written completely is deleted.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "shell/capture.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_log.h"

namespace {
constexpr int kNames = 99;  // Screen00 ... Screen98
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr DWORD kPixelDataOffset = kFileHeaderBytes + kInfoHeaderBytes;
constexpr unsigned kBitmapSignature = 0x4D42;  // the characters B, M
constexpr unsigned kCaptureBits = 24;
constexpr std::size_t kPitchMask = 0xFFFF;  // the pitch as the capture has always read it: its low 16 bits

struct Suspension {
    Suspension() { d3dfeRun.suspended = true; }
    ~Suspension() { d3dfeRun.suspended = false; }
};

void Put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// (value << shift) for a shift that may come out negative with unusual masks.
unsigned ShiftLeft(unsigned value, int shift) { return shift >= 0 ? value << shift : value >> -shift; }
unsigned ShiftRight(unsigned value, int shift) { return shift < 32 ? value >> shift : 0; }

void ConvertRow(const unsigned char* source, unsigned char* out, DWORD width, DWORD depth,
                const DDPIXELFORMAT& format) {
    if (depth == 24) {
        std::memcpy(out, source, static_cast<std::size_t>(width) * 3);
        return;
    }
    if (depth == 32) {
        for (DWORD x = 0; x < width; ++x) {
            out[3 * x + 0] = source[4 * x + 0];
            out[3 * x + 1] = source[4 * x + 1];
            out[3 * x + 2] = source[4 * x + 2];
        }
        return;
    }
    const int r = D3DFECountBits(format.dwRBitMask), g = D3DFECountBits(format.dwGBitMask),
              b = D3DFECountBits(format.dwBBitMask);
    for (DWORD x = 0; x < width; ++x) {
        const unsigned v = static_cast<unsigned>(source[2 * x]) | (static_cast<unsigned>(source[2 * x + 1]) << 8);
        out[3 * x + 0] = static_cast<unsigned char>(ShiftLeft(v & (format.dwBBitMask & 0xFF), 8 - b));
        out[3 * x + 1] = static_cast<unsigned char>(ShiftLeft(ShiftRight(v & format.dwGBitMask, b), 8 - g));
        out[3 * x + 2] = static_cast<unsigned char>(ShiftLeft(ShiftRight(v & format.dwRBitMask, b + g), 8 - r));
    }
}

// Opens a new capture file; fills `name`. Null when none could be created.
std::FILE* CreateCaptureFile(const char* prefix, char* name, std::size_t size) {
    for (int n = 0; n < kNames; ++n) {
        std::snprintf(name, size, "%sScreen%02d.bmp", prefix, n);
        if (D3DFEFileExists(name)) continue;
        D3DFELog(D3DFEFormat("Torlith : Saving %s\n", name));
        errno = 0;
        if (std::FILE* file = win32x::OpenFile(name, "wbx")) return file;
        if (errno == EEXIST) continue;  // it appeared after the look: take the next free number
        D3DFELog(D3DFEFormat("Torlith *WARNING* : Unable to write %s.\n", name));
        return nullptr;
    }
    std::snprintf(name, size, "%sScreen00.bmp", prefix);
    D3DFELog("Torlith *WARNING* : Overwriting Screen00.bmp\n");
    D3DFELog(D3DFEFormat("Torlith : Saving %s\n", name));
    std::FILE* file = win32x::OpenFile(name, "wb");
    if (!file) D3DFELog(D3DFEFormat("Torlith *WARNING* : Unable to write %s.\n", name));
    return file;
}

int Abandon(std::FILE* file, const char* name, const char* format) {
    D3DFELog(D3DFEFormat(format, name));
    std::fclose(file);
    DeleteFileA(name);
    return 0;
}
}  // namespace

int D3DFEFileExists(const char* path) {
    std::FILE* file = win32x::OpenFile(path, "rb");
    if (!file) return 0;
    return std::fclose(file) == 0 ? 1 : 0;
}

namespace {
// The surface's picture copied out, so that the surface is locked only for the copy.
struct SurfaceCopy {
    DWORD width = 0, height = 0, depth = 0;
    DDPIXELFORMAT format{};
    std::size_t pitch = 0;
    std::unique_ptr<unsigned char[]> bytes;
};

// False after the reason was logged.
bool CopySurface(IDirectDrawSurface7* source, SurfaceCopy& out) {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (!source || FAILED(source->GetSurfaceDesc(&desc))) {
        D3DFELog("Torlith *WARNING* : GetSurfaceDesc() failed in D3DFEScreenCapture()\n");
        return false;
    }
    out.width = desc.dwWidth;
    out.height = desc.dwHeight;
    out.depth = desc.ddpfPixelFormat.dwRGBBitCount;
    out.format = desc.ddpfPixelFormat;
    if (out.depth != 16 && out.depth != 24 && out.depth != 32) {
        D3DFELog("Torlith *WARNING* : Don't support screen capture for 8-bit surfaces.\n");
        return false;
    }
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(source->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) || !desc.lpSurface) {
        D3DFELog("Torlith *WARNING* : Lock() failed in D3DFEScreenCapture().\n");
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * (out.depth / 8);
    out.pitch = static_cast<std::size_t>(desc.lPitch) & kPitchMask;
    // A pitch beyond 16 bits would leave rows shorter than the picture: take it whole instead.
    if (out.pitch < rowBytes && desc.lPitch > 0) out.pitch = static_cast<std::size_t>(desc.lPitch);
    const std::size_t total = out.pitch * out.height;
    out.bytes.reset(new (std::nothrow) unsigned char[total ? total : 1]);
    if (!out.bytes || out.pitch < rowBytes) {
        source->Unlock(nullptr);
        D3DFELog("Torlith *WARNING* : Lock() failed in D3DFEScreenCapture().\n");
        return false;
    }
    std::memcpy(out.bytes.get(), desc.lpSurface, total);
    if (FAILED(source->Unlock(nullptr))) {
        D3DFELog("Torlith *WARNING* : Unlock() failed in D3DFEScreenCapture.\n");
        return false;
    }
    return true;
}

// The file header and the information header of an uncompressed 24-bit picture.
struct BitmapHeaders {
    unsigned char file[kFileHeaderBytes] = {};
    unsigned char info[kInfoHeaderBytes] = {};
};

BitmapHeaders HeadersFor(DWORD width, DWORD height, DWORD imageSize) {
    BitmapHeaders h;
    Put16(h.file + 0, kBitmapSignature);
    Put32(h.file + 2, kPixelDataOffset + imageSize);
    Put32(h.file + 10, kPixelDataOffset);
    Put32(h.info + 0, kInfoHeaderBytes);
    Put32(h.info + 4, width);
    Put32(h.info + 8, height);
    Put16(h.info + 12, 1);  // planes
    Put16(h.info + 14, kCaptureBits);
    Put32(h.info + 20, imageSize);
    return h;
}

// The headers and the rows, bottom row first; 1, or 0 after the file was abandoned.
int WriteCapture(std::FILE* file, const char* name, const SurfaceCopy& picture) {
    const std::size_t rowLength = ((static_cast<std::size_t>(picture.width) * 3) + 3) & ~static_cast<std::size_t>(3);
    const BitmapHeaders headers =
        HeadersFor(picture.width, picture.height, static_cast<DWORD>(rowLength * picture.height));
    if (std::fwrite(headers.file, sizeof headers.file, 1, file) != 1)
        return Abandon(file, name, "Torlith *WARNING* : Error in writing BITMAPFILEHEADER in %s.\n");
    if (std::fwrite(headers.info, sizeof headers.info, 1, file) != 1)
        return Abandon(file, name, "Torlith *WARNING* : Error in writing BITMAPINFOHEADER in %s.\n");
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowLength ? rowLength : 1]());
    if (!row) return Abandon(file, name, "Torlith *WARNING* : Error in writing %s.\n");
    for (DWORD y = picture.height; y-- > 0;) {
        ConvertRow(picture.bytes.get() + picture.pitch * y, row.get(), picture.width, picture.depth, picture.format);
        if (rowLength && std::fwrite(row.get(), rowLength, 1, file) != 1)
            return Abandon(file, name, "Torlith *WARNING* : Error in writing %s.\n");
    }
    // Buffered bytes reach the disk only now: a full disk shows here, and the file must not stay behind.
    if (std::fflush(file) != 0) return Abandon(file, name, "Torlith *WARNING* : Error in writing %s.\n");
    return 1;
}
}  // namespace

int D3DFEScreenCapture(const char* prefix) {
    if (!prefix) prefix = "";
    IDirectDrawSurface7* source = (d3dfeRendering.fullScreen && d3dfeRendering.buffering == 1)
                                      ? d3dfeObjects.primarySurface
                                      : d3dfeObjects.backBuffer;
    Suspension suspension;
    SurfaceCopy picture;
    if (!CopySurface(source, picture)) return 0;

    char name[D3DFE_CAPTURE_DIRECTORY_SIZE + 32];
    std::FILE* file = CreateCaptureFile(prefix, name, sizeof name);
    if (!file) return 0;
    if (!WriteCapture(file, name, picture)) return 0;
    if (std::fclose(file) != 0) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : Error in closing %s.\n", name));
        DeleteFileA(name);
        return 0;
    }
    MessageBeep(MB_OK);
    D3DFELog("Torlith : Screen capture successful\n");
    return 1;
}
