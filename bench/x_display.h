#pragma once

// A user's hands and eyes on an X display, for the window benchmark: finding the program's
// top-level window, moving the pointer, clicking, turning the wheel, pressing keys (XTEST) and
// reading the window's pixels. libX11 and libXtst are loaded at run time (the machine has the
// libraries, not their headers), through the few calls declared here with their C types.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kp::bench {

class XDisplay
{
public:
    using Window = unsigned long;

    /// Opens the display (":24"); ok() says whether it and both libraries answered.
    explicit XDisplay(const QByteArray &name)
    {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!m_x11 || !m_xtst)
            return;
        load(m_x11, m_openDisplay, "XOpenDisplay");
        load(m_x11, m_closeDisplay, "XCloseDisplay");
        load(m_x11, m_defaultRoot, "XDefaultRootWindow");
        load(m_x11, m_queryTree, "XQueryTree");
        load(m_x11, m_getGeometry, "XGetGeometry");
        load(m_x11, m_getImage, "XGetImage");
        load(m_x11, m_free, "XFree");
        load(m_x11, m_sync, "XSync");
        load(m_x11, m_stringToKeysym, "XStringToKeysym");
        load(m_x11, m_keysymToKeycode, "XKeysymToKeycode");
        load(m_xtst, m_fakeMotion, "XTestFakeMotionEvent");
        load(m_xtst, m_fakeButton, "XTestFakeButtonEvent");
        load(m_xtst, m_fakeKey, "XTestFakeKeyEvent");
        load(m_x11, m_setErrorHandler, "XSetErrorHandler");
        if (!m_loaded)
            return;
        // A failed request (a window gone while it was read) answers nothing; Xlib's own
        // handler would end the benchmark.
        m_setErrorHandler([](void *, void *) { return 0; });
        m_display = m_openDisplay(name.constData());
    }
    ~XDisplay()
    {
        if (m_display)
            m_closeDisplay(m_display);
        if (m_xtst)
            dlclose(m_xtst);
        if (m_x11)
            dlclose(m_x11);
    }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool ok() const { return m_display != nullptr; }

    struct Geometry
    {
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
    };

    /// The shown top-level window of at least this size (the program's), if there is one.
    std::optional<std::pair<Window, Geometry>> topWindowAtLeast(unsigned width, unsigned height)
    {
        Window root = m_defaultRoot(m_display);
        Window rootBack = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!m_queryTree(m_display, root, &rootBack, &parent, &children, &count))
            return std::nullopt;
        std::optional<std::pair<Window, Geometry>> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            const std::optional<Geometry> g = geometry(children[i]);
            if (g && g->width >= width && g->height >= height)
                found = std::pair { children[i], *g };
        }
        if (children)
            m_free(children);
        return found;
    }

    std::optional<Geometry> geometry(Window window)
    {
        Window root = 0;
        Geometry g;
        unsigned border = 0;
        unsigned depth = 0;
        if (!m_getGeometry(
                m_display, window, &root, &g.x, &g.y, &g.width, &g.height, &border, &depth))
            return std::nullopt;
        return g;
    }

    /// A digest of the screen's pixels in the area (the root window's coordinates, which show
    /// whatever window is on top there); empty when unreadable.
    QByteArray pixelDigest(const Geometry &area)
    {
        constexpr unsigned long allPlanes = ~0UL;
        constexpr int zPixmap = 2;
        // Only what lies on the screen can be read (a window may reach past its edge).
        const std::optional<Geometry> screen = geometry(m_defaultRoot(m_display));
        if (!screen || area.x >= int(screen->width) || area.y >= int(screen->height))
            return {};
        const unsigned width = std::min(area.width, screen->width - unsigned(area.x));
        const unsigned height = std::min(area.height, screen->height - unsigned(area.y));
        auto *image = static_cast<XImageHead *>(m_getImage(m_display, m_defaultRoot(m_display),
            area.x, area.y, width, height, allPlanes, zPixmap));
        if (!image)
            return {};
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(image->data, qsizetype(image->bytesPerLine) * image->height),
            QCryptographicHash::Md5);
        m_free(image->data);
        m_free(image);
        return digest;
    }

    /// The pointer to the screen position (the root window's coordinates).
    void moveTo(int x, int y)
    {
        m_fakeMotion(m_display, -1, x, y, 0);
        m_sync(m_display, 0);
    }
    /// A press and release of the button (1 left, 4 wheel up, 5 wheel down) where the pointer is.
    void click(unsigned button = 1)
    {
        m_fakeButton(m_display, button, 1, 0);
        m_fakeButton(m_display, button, 0, 0);
        m_sync(m_display, 0);
    }
    void press(unsigned button)
    {
        m_fakeButton(m_display, button, 1, 0);
        m_sync(m_display, 0);
    }
    void release(unsigned button)
    {
        m_fakeButton(m_display, button, 0, 0);
        m_sync(m_display, 0);
    }
    /// A press and release of the key named as X names its keysym ("a", "BackSpace",
    /// "Return"), with Control held when asked; false when the display has no such key.
    bool key(const char *keysym, bool control = false)
    {
        const unsigned long sym = m_stringToKeysym(keysym);
        const unsigned code = sym ? m_keysymToKeycode(m_display, sym) : 0;
        if (!code)
            return false;
        const unsigned ctrl
            = control ? m_keysymToKeycode(m_display, m_stringToKeysym("Control_L")) : 0;
        if (ctrl)
            m_fakeKey(m_display, ctrl, 1, 0);
        m_fakeKey(m_display, code, 1, 0);
        m_fakeKey(m_display, code, 0, 0);
        if (ctrl)
            m_fakeKey(m_display, ctrl, 0, 0);
        m_sync(m_display, 0);
        return true;
    }

private:
    /// The head of Xlib's XImage, up to the fields read here.
    struct XImageHead
    {
        int width, height, xoffset, format;
        char *data;
        int byteOrder, bitmapUnit, bitmapBitOrder, bitmapPad, depth, bytesPerLine, bitsPerPixel;
    };

    template <typename F> void load(void *library, F &slot, const char *name)
    {
        slot = reinterpret_cast<F>(dlsym(library, name));
        m_loaded = m_loaded && slot;
    }

    void *m_x11 = nullptr;
    void *m_xtst = nullptr;
    void *m_display = nullptr;
    bool m_loaded = true;
    void *(*m_openDisplay)(const char *) = nullptr;
    int (*m_closeDisplay)(void *) = nullptr;
    Window (*m_defaultRoot)(void *) = nullptr;
    int (*m_queryTree)(void *, Window, Window *, Window *, Window **, unsigned *) = nullptr;
    int (*m_getGeometry)(
        void *, Window, Window *, int *, int *, unsigned *, unsigned *, unsigned *, unsigned *)
        = nullptr;
    void *(*m_getImage)(void *, Window, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*m_free)(void *) = nullptr;
    int (*m_sync)(void *, int) = nullptr;
    unsigned long (*m_stringToKeysym)(const char *) = nullptr;
    unsigned char (*m_keysymToKeycode)(void *, unsigned long) = nullptr;
    int (*m_fakeMotion)(void *, int, int, int, unsigned long) = nullptr;
    int (*m_fakeButton)(void *, unsigned, int, unsigned long) = nullptr;
    int (*m_fakeKey)(void *, unsigned, int, unsigned long) = nullptr;
    void *(*m_setErrorHandler)(int (*)(void *, void *)) = nullptr;
};

} // namespace kp::bench
