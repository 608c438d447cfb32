// Screen capture: the render target's picture written as an uncompressed 24-bit bitmap file with the
// first free number. The picture goes to a fresh temporary file beside its name, which is flushed, closed and
// only then moved into the name: a new name only if it is still free, Screen00.bmp (when every name is
// taken) by replacing its entry in one step. A failure at any step leaves every existing file as it was and
// removes the temporary file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/api/bmp_file.h"
#include "platform/api/surface_lock.h"
#include "shell/capture.h"
#include "shell/direct3d_setup.h"
#include "shell/display_tables.h"
#include "shell/options.h"
#include "shell/run_state.h"
#include "shell/shell_log.h"

namespace {
constexpr int kNames = 99;                  // Screen00 ... Screen98
constexpr int kTemporaryNameTries = 100;    // fresh temporary names tried before giving up
constexpr std::size_t kPitchMask = 0xFFFF;  // the pitch as the capture has always read it: its low 16 bits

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

// The first free name from number `first` on, or -1 when numbers `first` to 98 are all taken.
int FreeName(const char* prefix, int first, char* name, std::size_t size) {
    for (int n = first; n < kNames; ++n) {
        std::snprintf(name, size, "%sScreen%02d.bmp", prefix, n);
        if (!D3DFEFileExists(name)) return n;
    }
    return -1;
}

void OverwriteName(const char* prefix, char* name, std::size_t size) {
    std::snprintf(name, size, "%sScreen00.bmp", prefix);
    D3DFELog("Torlith *WARNING* : Overwriting Screen00.bmp\n");
}

// A temporary file beside `name`, created exclusively (never an existing file, nor through a link).
HANDLE CreateTemporary(const char* name, char* temporary, std::size_t size) {
    static unsigned attempt = 0;
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        std::snprintf(temporary, size, "%s.%lu-%u.tmp", name, static_cast<unsigned long>(GetCurrentProcessId()),
                      attempt++);
        HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

int Abandon(HANDLE file, const char* temporary, const char* name, const char* format) {
    D3DFELog(D3DFEFormat(format, name));
    CloseHandle(file);
    DeleteFileA(temporary);
    return 0;
}

bool Write(HANDLE file, const void* bytes, std::size_t size) {
    DWORD written = 0;
    return WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// Moves the written temporary file into its name. A free name taken meanwhile by someone else is left alone:
// the next free number is used, or Screen00.bmp replaced when none is left.
bool MoveIntoName(const char* prefix, const char* temporary, char* name, std::size_t size, int number) {
    for (;;) {
        if (number < 0) return MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (MoveFileExA(temporary, name, MOVEFILE_WRITE_THROUGH)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
        number = FreeName(prefix, number + 1, name, size);
        if (number < 0) OverwriteName(prefix, name, size);
        D3DFELog(D3DFEFormat("Torlith : Saving %s\n", name));
    }
}
}  // namespace

int D3DFEFileExists(const char* path) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    return CloseHandle(file) ? 1 : 0;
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
    SurfaceLock locked(source, DDLOCK_WAIT);
    if (!locked.Locked() || !locked.Desc().lpSurface) {
        D3DFELog("Torlith *WARNING* : Lock() failed in D3DFEScreenCapture().\n");
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * (out.depth / 8);
    const LONG pitch = locked.Desc().lPitch;
    out.pitch = static_cast<std::size_t>(pitch) & kPitchMask;
    // A pitch beyond 16 bits would leave rows shorter than the picture: take it whole instead.
    if (out.pitch < rowBytes && pitch > 0) out.pitch = static_cast<std::size_t>(pitch);
    const std::size_t total = out.pitch * out.height;
    out.bytes.reset(new (std::nothrow) unsigned char[total ? total : 1]);
    if (!out.bytes || out.pitch < rowBytes) {
        locked.Unlock();
        D3DFELog("Torlith *WARNING* : Lock() failed in D3DFEScreenCapture().\n");
        return false;
    }
    std::memcpy(out.bytes.get(), locked.Desc().lpSurface, total);
    if (FAILED(locked.Unlock())) {
        D3DFELog("Torlith *WARNING* : Unlock() failed in D3DFEScreenCapture.\n");
        return false;
    }
    return true;
}

// The headers and the rows, bottom row first, flushed to the disk; 1, or 0 after the file was abandoned.
int WriteCapture(HANDLE file, const char* temporary, const char* name, const SurfaceCopy& picture) {
    const std::size_t rowLength = bmp::RowStride24(picture.width);
    const auto headers = bmp::Headers24(picture.width, picture.height);
    if (!Write(file, headers.data(), bmp::kFileHeaderBytes))
        return Abandon(file, temporary, name, "Torlith *WARNING* : Error in writing BITMAPFILEHEADER in %s.\n");
    if (!Write(file, headers.data() + bmp::kFileHeaderBytes, bmp::kInfoHeaderBytes))
        return Abandon(file, temporary, name, "Torlith *WARNING* : Error in writing BITMAPINFOHEADER in %s.\n");
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowLength ? rowLength : 1]());
    if (!row) return Abandon(file, temporary, name, "Torlith *WARNING* : Error in writing %s.\n");
    for (DWORD y = picture.height; y-- > 0;) {
        ConvertRow(picture.bytes.get() + picture.pitch * y, row.get(), picture.width, picture.depth, picture.format);
        if (rowLength && !Write(file, row.get(), rowLength))
            return Abandon(file, temporary, name, "Torlith *WARNING* : Error in writing %s.\n");
    }
    // The bytes reach the disk before the file takes its name: a full disk shows here, not later.
    if (!FlushFileBuffers(file)) return Abandon(file, temporary, name, "Torlith *WARNING* : Error in writing %s.\n");
    return 1;
}
}  // namespace

int D3DFEScreenCapture(const char* prefix) {
    if (!prefix) prefix = "";
    // Full screen the frame is on the front buffer (a flip exchanges the buffers); in a window it stays in the
    // back buffer that was copied to the screen.
    IDirectDrawSurface7* source = d3dfeRendering.fullScreen ? d3dfeObjects.primarySurface : d3dfeObjects.backBuffer;
    RunHeld held;
    SurfaceCopy picture;
    if (!CopySurface(source, picture)) return 0;

    char name[D3DFE_CAPTURE_DIRECTORY_SIZE + 32];
    const int number = FreeName(prefix, 0, name, sizeof name);
    if (number < 0) OverwriteName(prefix, name, sizeof name);
    D3DFELog(D3DFEFormat("Torlith : Saving %s\n", name));
    char temporary[sizeof name + 32];
    HANDLE file = CreateTemporary(name, temporary, sizeof temporary);
    if (file == INVALID_HANDLE_VALUE) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : Unable to write %s.\n", name));
        return 0;
    }
    if (!WriteCapture(file, temporary, name, picture)) return 0;
    if (!CloseHandle(file)) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : Error in closing %s.\n", name));
        DeleteFileA(temporary);
        return 0;
    }
    if (!MoveIntoName(prefix, temporary, name, sizeof name, number)) {
        D3DFELog(D3DFEFormat("Torlith *WARNING* : Unable to write %s.\n", name));
        DeleteFileA(temporary);
        return 0;
    }
    MessageBeep(MB_OK);
    D3DFELog("Torlith : Screen capture successful\n");
    return 1;
}
