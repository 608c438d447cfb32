// The application shell's state: one global record read and written by every shell module, the
// enumeration tables, the user-preferences bits, the variable identifiers, the command identifiers, and
// the shell functions the modules (and the application) call one another through.
#pragma once

#include <cstdint>

#include "platform/api/d3d.h"

// ---------------------------------------------------------------------------------------------
// Limits of the fixed tables and text buffers
// ---------------------------------------------------------------------------------------------
constexpr int D3DFE_MAX_DRIVERS = 5;
constexpr int D3DFE_MAX_MODES = 52;
constexpr int D3DFE_MAX_DEVICES = 10;
constexpr int D3DFE_MAX_ZFORMATS = 8;
constexpr int D3DFE_MAX_TEXTURE_FORMATS = 30;
constexpr int D3DFE_MAX_TEXTURES = 256;
constexpr int D3DFE_MAX_ACCELERATORS = 50;
constexpr int D3DFE_CAPTION_SIZE = 128;
constexpr int D3DFE_PAUSED_MESSAGE_SIZE = 64;
constexpr int D3DFE_MESSAGE_BUFFER_SIZE = 512;
constexpr int D3DFE_CAPTURE_DIRECTORY_SIZE = 256;
constexpr int D3DFE_COMMAND_LINE_SIZE = 512;

// ---------------------------------------------------------------------------------------------
// User-preferences bits
// ---------------------------------------------------------------------------------------------
constexpr DWORD D3DFE_SECONDARY_DEVICE = 0x00000001;
constexpr DWORD D3DFE_RGB_DEVICE = 0x00000002;
constexpr DWORD D3DFE_REF_DEVICE = 0x00000004;
constexpr DWORD D3DFE_ZBUFFER = 0x00000008;
constexpr DWORD D3DFE_SINGLE_BUFFER = 0x00000010;
constexpr DWORD D3DFE_TRIPLE_BUFFER = 0x00000020;
constexpr DWORD D3DFE_CLEAR = 0x00000040;
constexpr DWORD D3DFE_FULLSCREEN = 0x00000080;
constexpr DWORD D3DFE_PRIMARY_DRIVER_ONLY = 0x00000100;
constexpr DWORD D3DFE_SECONDARY_DRIVER_ONLY = 0x00000200;
constexpr DWORD D3DFE_ZBUFFER_ALWAYS_ON = 0x00000400;
constexpr DWORD D3DFE_ZBUFFER_ALWAYS_OFF = 0x00000800;
constexpr DWORD D3DFE_SINGLE_BUFFER_ONLY = 0x00001000;
constexpr DWORD D3DFE_DOUBLE_BUFFER_ONLY = 0x00002000;
constexpr DWORD D3DFE_TRIPLE_BUFFER_ONLY = 0x00004000;
constexpr DWORD D3DFE_CLEAR_ALWAYS_ON = 0x00008000;
constexpr DWORD D3DFE_CLEAR_ALWAYS_OFF = 0x00010000;
constexpr DWORD D3DFE_FULLSCREEN_ONLY = 0x00020000;
constexpr DWORD D3DFE_NO_SINGLE_BUFFER = 0x00040000;
constexpr DWORD D3DFE_NO_TRIPLE_BUFFER = 0x00080000;
constexpr DWORD D3DFE_MODES_UP_TO_1024 = 0x00100000;
constexpr DWORD D3DFE_FIXED_WINDOW_SIZE = 0x00200000;
constexpr DWORD D3DFE_NO_ZBUFFER_CLEAR = 0x00400000;
constexpr DWORD D3DFE_SMALL_WINDOW = 0x00800000;
constexpr DWORD D3DFE_FRAME_RATE_EVERY_FRAME = 0x01000000;
constexpr DWORD D3DFE_STENCIL = 0x02000000;
constexpr DWORD D3DFE_NO_VSYNC = 0x04000000;
constexpr DWORD D3DFE_NO_TNL_DEVICE = 0x08000000;
constexpr DWORD D3DFE_SILENT_FAILURES = 0x10000000;
constexpr DWORD D3DFE_NO_MEMORY_CHECK = 0x80000000;

// ---------------------------------------------------------------------------------------------
// Variable identifiers of D3DFEGetVariable
// ---------------------------------------------------------------------------------------------
constexpr int D3DFEVAR_INSTANCE = 1;
constexpr int D3DFEVAR_PREVIOUS_INSTANCE = 2;
constexpr int D3DFEVAR_WINDOW = 3;
constexpr int D3DFEVAR_FULLSCREEN = 4;
constexpr int D3DFEVAR_PRIMARY_SURFACE = 5;
constexpr int D3DFEVAR_BACK_BUFFER = 6;
constexpr int D3DFEVAR_ZBUFFER = 7;
constexpr int D3DFEVAR_DEVICE_GUID = 8;
constexpr int D3DFEVAR_COLOUR_DEPTH = 9;
constexpr int D3DFEVAR_BUFFERING = 10;
constexpr int D3DFEVAR_FRAME_RATE = 11;

// ---------------------------------------------------------------------------------------------
// Command identifiers (menus, accelerators, window procedure)
// ---------------------------------------------------------------------------------------------
constexpr WORD D3DFE_CMD_EXIT = 19802;
constexpr WORD D3DFE_CMD_SCREEN_CAPTURE = 19803;
constexpr WORD D3DFE_CMD_SHOW_INFO = 19804;
constexpr WORD D3DFE_CMD_DRIVER = 29810;  // + driver 0 ... 4
constexpr WORD D3DFE_CMD_DEVICE = 29820;  // + device 0 ... 4
constexpr WORD D3DFE_CMD_VSYNC = 39805;
constexpr WORD D3DFE_CMD_ZBUFFER = 39810;
constexpr WORD D3DFE_CMD_ZFORMAT = 39811;    // + depth format 0 ... 7
constexpr WORD D3DFE_CMD_BUFFERING = 39820;  // + buffering mode - 1 (0 ... 2)
constexpr WORD D3DFE_CMD_CLEAR = 39823;
constexpr WORD D3DFE_CMD_FULLSCREEN = 49809;
constexpr WORD D3DFE_CMD_MODE = 49810;  // + display mode 0 ... 51

// Timer of the two-second frame-rate tick.
constexpr UINT D3DFE_TIMER_ID = 99;
constexpr UINT D3DFE_TIMER_PERIOD = 2000;

// ---------------------------------------------------------------------------------------------
// Enumeration records
// ---------------------------------------------------------------------------------------------
struct D3DFEDriverRecord {
    GUID guid;  // all zero for the driver enumerated without a GUID
    char name[50];
    char description[258];  // the Devices menu text
    DDCAPS caps;            // hardware capabilities (dwSize 380)
    int canRenderWindowed;
    int sharedZBufferMemory;
    DWORD totalVideoMemory;
    DWORD freeZBufferMemory;
    DWORD freePrimaryMemory;
    int modeCount;
    int deviceCount;
    int defaultMode;  // the 640 x 480 x 16 mode, else 0
};

struct D3DFEModeRecord {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;     // 16, 24 or 32
    int supportedByDevice;  // written by the menu update
};

struct D3DFEDeviceRecord {
    int isHardware;  // HAL or T&L HAL
    D3DDEVICEDESC7 desc;
    int zFormatCount;
    DDPIXELFORMAT zFormats[D3DFE_MAX_ZFORMATS];
    char name[50];  // the Devices menu text; "T&L" becomes "TnL"
    char description[258];
};

// A plain RGB texture format of the current device (the shell's texture loader).
struct D3DFETextureFormat {
    DDPIXELFORMAT pixelFormat;
    std::int32_t redBits;
    std::int32_t greenBits;
    std::int32_t blueBits;
    std::int32_t alphaBits;
};

// ---------------------------------------------------------------------------------------------
// The state record
// ---------------------------------------------------------------------------------------------
struct D3DFEState {
    // DirectX objects
    IDirectDraw7* directDraw;
    IDirectDrawSurface7* primarySurface;
    IDirectDrawSurface7* backBuffer;
    IDirectDrawSurface7* zBuffer;
    IDirectDrawClipper* clipper;
    IDirect3D7* direct3D;
    IDirect3DDevice7* device;

    // Window
    MSG message;
    HWND window;
    WNDCLASSA windowClass;
    HINSTANCE instance;
    HINSTANCE previousInstance;
    HICON icon;
    DWORD screenWidth, screenHeight;
    DWORD gdiDepth;
    DWORD windowStyle;
    DWORD clientLeft, clientTop;
    DWORD windowWidth, windowHeight;
    int windowX, windowY, outerWidth, outerHeight;
    int frameExtraWidth, frameExtraHeight;
    DWORD maxWindowWidth, maxWindowHeight;
    DWORD minWindowWidth, minWindowHeight;

    // Menus and accelerators
    HMENU menuBar;
    HMENU fileMenu, devicesMenu, bufferingMenu, modesMenu;
    HMENU applicationMenu;
    HACCEL accelerators;
    ACCEL acceleratorEntries[D3DFE_MAX_ACCELERATORS];

    // Run state
    int suspended;
    int minimised;
    int active;
    int ignoreSizeMessages;
    int windowGeometrySet;
    int displayChanged;
    int viewInitialised;
    int cursorClipPending;
    int cursorVisible;

    // Rendering variables
    int driverIndex;
    int modeIndex;
    int deviceIndex;
    int zFormatIndex;
    int fullScreen;
    int zBufferEnabled;
    int bufferingMode;
    int vSync;
    int clearEnabled;
    int noZBufferClear;
    D3DCOLOR clearColour;
    int requestedZDepth;
    int requestedStencilDepth;

    // Frame counting and automation
    DWORD framesPerSecond;
    DWORD framesSinceTick;
    int framesRendered;
    int autoKill;
    int autoKillFrames;
    int captureFrame;
    char captureDirectory[D3DFE_CAPTURE_DIRECTORY_SIZE];
    DWORD counterFrequency;
    std::int64_t lastCounter;

    // Texture list (the shell's texture loader)
    D3DFETextureFormat textureFormats[D3DFE_MAX_TEXTURE_FORMATS];
    int textureFormatCount;
    int opaqueTextureFormat;
    int translucentTextureFormat;
    IDirectDrawSurface7* textureList[D3DFE_MAX_TEXTURES];
    int textureCount;

    // Identity and text
    DWORD preferences;
    char caption[D3DFE_CAPTION_SIZE];
    char pausedMessage[D3DFE_PAUSED_MESSAGE_SIZE];
    char messageBuffer[D3DFE_MESSAGE_BUFFER_SIZE];

    // Command-line and named-variable values
    DWORD optionWidth, optionHeight, optionBpp;
    DWORD defaultScreenWidth, defaultScreenHeight, defaultScreenBpp;

    // Enumeration tables
    int driverCount;
    D3DFEDriverRecord drivers[D3DFE_MAX_DRIVERS];
    D3DFEModeRecord modes[D3DFE_MAX_DRIVERS][D3DFE_MAX_MODES];
    D3DFEDeviceRecord devices[D3DFE_MAX_DRIVERS][D3DFE_MAX_DEVICES];
};

// The one instance. Zero at program load except the fields whose load value differs (see
// D3DFEResetLoadState).
extern D3DFEState d3dfe;

// ---------------------------------------------------------------------------------------------
// State, defaults and preferences (shell_state.cpp)
// ---------------------------------------------------------------------------------------------
// Puts the record back to its program-load contents (tests; the program itself starts from them).
void D3DFEResetLoadState();
void D3DFEInitialiseVariables();
// `value` is an integer, a colour or (for "_DefaultPausedMessage") a text pointer.
void D3DFESetUserPreferences(const char* name, HMENU menu, HACCEL accelerators, HICON icon, std::uintptr_t value);
// Writes the variable into `out`: handles, interfaces and the GUID address as a pointer-sized value,
// every other variable as a 32-bit value.
void D3DFEGetVariable(int id, void* out);
void D3DFEShowCursor(int show);
int D3DFECheckWindowsVersion(DWORD major, DWORD minor, DWORD servicePack);
DWORD D3DFEFloatBits(float value);

// Logging and boxes shared by the modules: a debugger-output line, a line formatted into
// messageBuffer (cut to its size), and a message box titled with the caption.
void D3DFELog(const char* text);
const char* D3DFEFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int D3DFEMessageBox(HWND owner, const char* text, UINT type);

// ---------------------------------------------------------------------------------------------
// Command line (options.cpp)
// ---------------------------------------------------------------------------------------------
void D3DFEBuildApplicationCommandLine(const char* commandLine, char* out /* 512 */);
void D3DFERemoveOption(char* line, const char* option);
void D3DFEReadCommandLine(char* commandLine);

// ---------------------------------------------------------------------------------------------
// Start-up, loop and shutdown (winmain.cpp, frame_rate.cpp)
// ---------------------------------------------------------------------------------------------
void D3DFEExit();
void D3DFEComputeWindowRect();
void D3DFETimerProc(HWND window, UINT message, std::uintptr_t identifier, DWORD time);
DWORD D3DFECounterFrameRate();

// ---------------------------------------------------------------------------------------------
// Enumeration and look-ups (enumeration.cpp, video_memory.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEGetDirectDrawConfig();
BOOL D3DFEEnumDriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
HRESULT D3DFEEnumModeCallback(DDSURFACEDESC2* desc, LPVOID context);
HRESULT D3DFEEnumDeviceCallback(LPSTR description, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context);
HRESULT D3DFEEnumZBufferCallback(DDPIXELFORMAT* format, LPVOID context);
DWORD D3DFEFreeVideoMemoryInfo(IDirectDraw7* directDraw, DWORD caps);
DWORD D3DFETotalVideoMemoryInfo(IDirectDraw7* directDraw, DWORD caps);
// Measures a driver's free primary and depth memory with the given object (enumeration and set-up).
void D3DFEMeasureDriverMemory(int driver, IDirectDraw7* directDraw);
int D3DFEFindDevice(int driver, const GUID* deviceGuid);
int D3DFEFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bitsPerPixel);
int D3DFEChooseZBufferFormat(int driver, int device, int wantStencil);
DWORD D3DFEBitDepthFlag(DWORD bitsPerPixel);
// The usual device choice: T&L HAL, else HAL, else device 0.
int D3DFEDefaultDevice(int driver);
int D3DFECountBits(DWORD mask);

// ---------------------------------------------------------------------------------------------
// Rendering-variable checks (checks.cpp, pause_display.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFECheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat, int* buffering,
                                 int* device, int modePicked);
int D3DFECheckWindowMemory(int driver, DWORD width, DWORD height, int zBufferOn, DWORD depthBits);
int D3DFECheckFullScreenMemory(int driver, DWORD width, DWORD height, DWORD bitsPerPixel, int zBufferOn,
                               DWORD depthBits, int buffering, DWORD totalMemory, DWORD freeDepthMemory);
void D3DFEPauseDisplay();

// ---------------------------------------------------------------------------------------------
// Direct3D set-up and release (direct3d_setup.cpp, release.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int buffering, int device,
                            int zFormat);
void D3DFEReleaseAll();
void D3DFEReleaseTextures();

// ---------------------------------------------------------------------------------------------
// Frames (render.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFERender();
int CheckForLostSurfaces();

// ---------------------------------------------------------------------------------------------
// Window procedure (window_proc.cpp, window_sizing.cpp)
// ---------------------------------------------------------------------------------------------
LRESULT D3DFEWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int D3DFEHandleWM_SIZE(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void D3DFEPaintWindow(HWND window);
void D3DFELimitSizingRect(HWND window, UINT message, WPARAM wParam, RECT* rectangle);

// ---------------------------------------------------------------------------------------------
// Menus and accelerators (menus.cpp, accelerators.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEBuildMenus();
void D3DFEBuildAccelerators();
void D3DFEUpdateMenus();

// ---------------------------------------------------------------------------------------------
// Screen capture (capture.cpp)
// ---------------------------------------------------------------------------------------------
int D3DFEScreenCapture(const char* prefix);
int D3DFEFileExists(const char* path);
