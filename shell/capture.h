// Screen capture to numbered 24-bit bitmap files.
#pragma once

int D3DFEScreenCapture(const char* prefix);
int D3DFEFileExists(const char* path);
