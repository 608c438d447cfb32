// The process's OpenGL context: EGL on Mesa's surfaceless platform or an EGL device (no window system), OpenGL 3.3
// core first, OpenGL ES 3.0 where that is all there is. It lives on a thread of its own, made at the first
// question, so that no other OpenGL context of the process (the window's presenter has one) is ever disturbed:
// every call of the back end runs there, the caller waiting for it.
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/gl/gl_internal.h"

namespace gl {

namespace {

bool IsSoftwareRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

// A context of the API asked for on the display, made current without a surface; false when it cannot be had.
bool MakeContext(EGLDisplay display, bool es, ContextInfo& info) {
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) return false;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                       EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Surfaceless contexts may do without a config.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) config = EGL_NO_CONFIG_KHR;
    const EGLint desktopAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esAttributes : desktopAttributes);
    if (context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return false;
    }
    info.es = es;
    return true;
}

// A display without a window system: Mesa's surfaceless platform, else the first EGL device (drivers without
// the surfaceless platform); initialised, or EGL_NO_DISPLAY.
EGLDisplay OpenDisplay() {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) return EGL_NO_DISPLAY;
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device") &&
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration")) {
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (eglQueryDevicesEXT(8, devices, &count))
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
            }
    }
    return EGL_NO_DISPLAY;
}

ContextInfo Create() {
    ContextInfo info;
    // libepoxy ends the process when it cannot load the EGL library: ask the loader first.
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!egl) {
        info.reason = "no EGL library (libEGL.so.1)";
        return info;
    }
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY) {
        info.reason = "EGL has no display without a window system (neither Mesa's surfaceless platform nor a device)";
        return info;
    }
    // TORLITH_OPENGL_API=es takes OpenGL ES even where OpenGL is there (to test that path on any machine).
    const char* api = std::getenv("TORLITH_OPENGL_API");
    const bool esOnly = api && std::strcmp(api, "es") == 0;
    if ((esOnly || !MakeContext(display, false, info)) && !MakeContext(display, true, info)) {
        info.reason = "neither OpenGL 3.3 core nor OpenGL ES 3.0 is there";
        return info;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    info.renderer = renderer ? renderer : "unknown";
    info.version = version ? version : "unknown";
    info.hardware = !IsSoftwareRenderer(info.renderer);
    info.available = true;
    return info;
}

// The thread the context is current on; it waits for one job at a time. Never destroyed: it is blocked on its
// condition when the process ends.
class GlThread {
public:
    GlThread() : thread_([this] { Loop(); }) {
        id_ = thread_.get_id();  // before any job: Loop reads nothing of it
        thread_.detach();
    }

    void Run(void (*job)(void*), void* argument) {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !job_; });
        job_ = job;
        argument_ = argument;
        ++submitted_;
        const unsigned long long ticket = submitted_;
        wake_.notify_one();
        idle_.wait(lock, [this, ticket] { return finished_ >= ticket; });
    }

    bool Here() const { return std::this_thread::get_id() == id_; }

private:
    void Loop() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return job_ != nullptr; });
            void (*job)(void*) = job_;
            void* argument = argument_;
            lock.unlock();
            job(argument);
            lock.lock();
            job_ = nullptr;
            ++finished_;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    void (*job_)(void*) = nullptr;
    void* argument_ = nullptr;
    unsigned long long submitted_ = 0, finished_ = 0;
    std::thread::id id_;
    std::thread thread_;
};

// Null when no thread can be started (a thread limit): then there is no OpenGL.
GlThread* Thread() {
    static GlThread* thread = [] {
        try {
            return new GlThread;
        } catch (const std::system_error&) {
            return static_cast<GlThread*>(nullptr);
        }
    }();
    return thread;
}

// The last line of a run that used the GPU: programs compiled, and the GL objects left (none once every
// surface and device is released).
void ReportAtExit() {
    const ObjectCounts c = CountObjects();
    if (c.programsCompiled == 0 && c.textures == 0) return;  // the context only answered what it is
    std::fprintf(stderr,
                 "OpenGL: %lld programs compiled; left at exit: %lld textures, %lld framebuffers, %lld buffers, "
                 "%lld samplers\n",
                 c.programsCompiled, c.textures, c.framebuffers, c.buffers, c.samplers);
}

}  // namespace

namespace detail {

void RunOnGlThread(void (*job)(void*), void* argument) {
    GlThread* t = Thread();
    if (!t || t->Here())  // without the thread only the context's creation comes here, and fails
        job(argument);
    else
        t->Run(job, argument);
}

}  // namespace detail

const ContextInfo& Context() {
    static const ContextInfo info = [] {
        ContextInfo made;
        if (!Thread()) {
            made.reason = "no thread can be started for it";
            return made;
        }
        detail::OnGlThread([&] { made = Create(); });
        if (made.available) {
            detail::ContextMade();
            std::atexit(ReportAtExit);
        }
        return made;
    }();
    return info;
}

Abilities ContextAbilities() {
    static const Abilities abilities = [] {
        Abilities a;
        const ContextInfo& c = Context();
        if (!c.available) return a;
        detail::OnGlThread([&] {
            a.borderColour = !c.es || epoxy_has_gl_extension("GL_EXT_texture_border_clamp") ||
                             epoxy_has_gl_extension("GL_OES_texture_border_clamp");
        });
        a.polygonMode = !c.es;
        a.depthReadBack = !c.es;
        return a;
    }();
    return abilities;
}

namespace detail {

Features Features::Of(const ContextInfo& c) {
    Features f;
    if (!c.available) return f;
    f.es = c.es;
    f.clipControl = !c.es && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    f.clipDistance = !c.es || epoxy_has_gl_extension("GL_EXT_clip_cull_distance");
    f.depthClamp = !c.es;
    f.borderColour = ContextAbilities().borderColour;
    f.polygonMode = !c.es;
    f.provokingFirst = !c.es;
    f.bgra = !c.es;
    return f;
}

}  // namespace detail

}  // namespace gl
