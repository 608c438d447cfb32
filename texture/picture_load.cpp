/*
 * Tries the running module's resources, then the file that the callback names, and returns the
 * bitmap together with the first failure reason met.
 */
#include "texture/picture_load.h"

LoadedPicture LoadPictureByName(const char* name, std::string (*fileFor)(const char* name)) {
    LoadedPicture out;
    out.bitmap = GdiBitmap(LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    out.reason = win32host::LastImageLoadError();
    out.fromResource = static_cast<bool>(out.bitmap);
    if (out.bitmap) return out;
    const std::string file = fileFor(name);
    if (file.empty()) return out;
    out.bitmap =
        GdiBitmap(LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    // A reason left by the resource attempt is kept over the file's.
    if (out.reason.empty()) out.reason = win32host::LastImageLoadError();
    return out;
}
