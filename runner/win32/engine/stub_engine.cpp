/*
 * Plays a UI engine inside the runner's process: a painted child window as the view, and a pair of
 * messengers joined by a queue. What either side sends becomes a task in the shared Link, which a
 * message-only window runs on a later turn of the message loop; replies take the same way back.
 * StandInApp sits on the app side and answers or starts calls as an app would. The queue has no
 * lock, so all of this belongs on the one thread that made the engine. On release the app side
 * goes first, then the Link is closed and its windows are destroyed.
 */
#include "engine/stub_engine.h"

#include "core/channel_codec.h"
#include "engine/method_channel.h"
#include "resource.h"
#include "utf8.h"

#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <io.h>
#include <map>

namespace velmora::runner::win32 {

namespace {

const wchar_t kLinkClass[] = L"VELMORA_STUB_ENGINE_LINK";
const wchar_t kViewClass[] = L"VELMORA_STUB_VIEW";
constexpr UINT kTaskMessage = WM_APP + 1;

// The values index both kSideNames and the handler maps of Link.
enum Side { kRunner = 0, kApp = 1 };
const char *const kSideNames[] = {"runner", "app"};

void traceLine(const std::string &line)
{
    static const bool binary = [] {
        // Lines end in "\n" alone, whatever reads them.
        _setmode(_fileno(stdout), _O_BINARY);
        return true;
    }();
    (void)binary;
    // Written by length, so a NUL inside the line does not cut it short; the flush lets a reader
    // of a pipe see each line at once.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// For tracing only: the method's name, a space and its arguments, or a fixed word when the message
// does not decode.
std::string describeCall(const core::ChannelBytes &message)
{
    const auto call = core::ChannelCodec::decodeMethodCall(message);
    return call ? call->method + " " + core::describeValue(call->arguments) : "(undecodable)";
}

std::string describeReply(const core::ChannelBytes &reply)
{
    const auto decoded = core::ChannelCodec::decodeReply(reply);
    if (!decoded)
        return "(undecodable)";
    if (const auto *success = std::get_if<core::ReplySuccess>(&*decoded))
        return "success " + core::describeValue(success->value);
    // Only the code is shown; the error's message and details are left out of the trace.
    if (const auto *error = std::get_if<core::ReplyError>(&*decoded))
        return "error " + error->code;
    return "not implemented";
}

// Both ends of one engine's messenger and the queue that delivers between them on the UI
// thread's message loop. Shared with every pending reply, so a late answer finds it closed
// rather than gone.
struct Link {
    // Stays null when the engine is not started, and post then drops its task.
    HWND window = nullptr;
    std::deque<std::function<void()>> tasks;
    // One map per receiving side: handlers[kApp] gets what the runner sends, handlers[kRunner]
    // what the app sends.
    std::map<std::string, BinaryMessenger::Handler, std::less<>> handlers[2];
    std::function<void(const std::string &)> onEvent;
    bool trace = false;
    // Once set, nothing more is queued or run, even if a reply still holds on to its callback.
    bool closed = false;

    void event(const std::string &text) const
    {
        if (onEvent)
            onEvent(text);
    }

    // Queues the task and wakes the link window with one message per task. The task never runs
    // inside the caller's own stack, so senders need not expect to be re-entered.
    void post(std::function<void()> task)
    {
        if (closed || !window)
            return;
        tasks.push_back(std::move(task));
        PostMessageW(window, kTaskMessage, 0, 0);
    }

    void runOne()
    {
        if (closed || tasks.empty())
            return;
        // Moved out and removed before it runs, because the task may queue others or close the
        // link, which clears the queue.
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
};

LRESULT CALLBACK linkProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == kTaskMessage) {
        // The pointer is stored only after the window exists; a message without one does nothing.
        if (auto *link = reinterpret_cast<Link *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            link->runOne();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// One end of the link. Two of these share a Link and differ only in `m_side`, which decides whose
// handlers are set and to whom messages go.
class SideMessenger final : public BinaryMessenger {
public:
    SideMessenger(std::shared_ptr<Link> link, Side side) : m_link(std::move(link)), m_side(side) {}

    void Send(const std::string &channel, core::ChannelBytes message, Reply onReply) override
    {
        const Side to = m_side == kRunner ? kApp : kRunner;
        // Held weakly: the task waits in the link's own queue, where a strong pointer would make
        // the link keep itself alive.
        m_link->post([link = std::weak_ptr<Link>(m_link), from = m_side, to, channel,
                      message = std::move(message), onReply = std::move(onReply)]() mutable {
            auto shared = link.lock();
            if (!shared)
                return;
            if (shared->trace)
                traceLine(std::string("channel ") + kSideNames[from] + ">" + kSideNames[to] + " " + channel +
                          " " + describeCall(message));
            // The handler may keep this and call it much later; it looks the link up again and
            // does nothing if the link has gone.
            Reply answer = [link, channel, onReply = std::move(onReply)](const core::ChannelBytes &reply) {
                auto owner = link.lock();
                if (!owner)
                    return;
                if (owner->trace)
                    traceLine("reply " + channel + " " + describeReply(reply));
                if (!onReply)
                    return;
                // The answer is queued too, so a call needs two turns of the loop: one to reach
                // the handler, one to bring the reply back.
                owner->post([onReply, reply] { onReply(reply); });
            };
            const auto it = shared->handlers[to].find(channel);
            // With no handler the sender still gets an answer, an empty one, so it does not wait
            // for ever.
            if (it == shared->handlers[to].end()) {
                answer({});
                return;
            }
            // A copy: the handler may replace itself while it runs.
            const Handler handler = it->second;
            handler(message, std::move(answer));
        });
    }

    void SetMessageHandler(const std::string &channel, Handler handler) override
    {
        // Read before the move below, which may leave `handler` empty.
        const bool set = bool(handler);
        if (set)
            m_link->handlers[m_side][channel] = std::move(handler);
        else
            m_link->handlers[m_side].erase(channel);
        // Only the runner's handlers are reported as events; those of the app side change
        // silently.
        if (m_side == kRunner)
            m_link->event("handler " + channel + (set ? " set" : " removed"));
    }

private:
    std::shared_ptr<Link> m_link;
    Side m_side;
};

// Holds a borrowed messenger. One registrar serves each plugin name, so plugins share the runner's
// end of the link.
class StubRegistrar final : public PluginRegistrar {
public:
    explicit StubRegistrar(BinaryMessenger *messenger) : m_messenger(messenger) {}
    BinaryMessenger *messenger() override { return m_messenger; }

private:
    BinaryMessenger *m_messenger;
};

// The face for the view's text: one that has Chinese glyphs where the system has one.
const wchar_t *chineseFace(HDC dc)
{
    static constexpr const wchar_t *kFaces[] = {L"Microsoft YaHei UI", L"Microsoft YaHei",
                                                L"Noto Sans CJK SC", L"Noto Sans SC"};
    // Tried in order of preference; the first installed face wins.
    for (const wchar_t *face : kFaces) {
        LOGFONTW wanted{};
        wanted.lfCharSet = DEFAULT_CHARSET;
        // The structure starts zeroed and at most 31 characters are copied, so the name stays
        // terminated.
        wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
        bool found = false;
        // The callback runs only for a font that matches. It notes that through its LPARAM, as a
        // lambda passed here cannot capture, and returns 0 to stop at the first.
        EnumFontFamiliesExW(
            dc, &wanted,
            [](const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found) -> int {
                *reinterpret_cast<bool *>(found) = true;
                return 0;
            },
            reinterpret_cast<LPARAM>(&found), 0);
        if (found)
            return face;
    }
    return L"";
}

// Draws the icon and the text lines below it, centred across the client area. Sizes are given for
// 96 DPI and scaled to the window's own DPI.
void paintView(HWND view)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(view, &paint);
    RECT client;
    GetClientRect(view, &client);
    HBRUSH background = CreateSolidBrush(RGB(0xF4, 0xF7, 0xF5));
    FillRect(dc, &client, background);
    DeleteObject(background);

    UINT dpi = GetDpiForWindow(view);
    if (!dpi)
        dpi = USER_DEFAULT_SCREEN_DPI;
    // Scales a 96 DPI length: at 144 DPI, px(96) is 96 * 144 / 96 = 144.
    const auto px = [dpi](int logical) { return MulDiv(logical, int(dpi), USER_DEFAULT_SCREEN_DPI); };
    const int iconSize = px(96);
    // At 96 DPI a view 700 high starts at (700 - 260) / 2 = 220; one 200 high would give -30 and
    // is held at 24.
    const int top = std::max<int>(px(24), (client.bottom - px(260)) / 2);
    const int centre = client.right / 2;
    if (HICON icon = HICON(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_VELMORA), IMAGE_ICON,
                                      iconSize, iconSize, LR_DEFAULTCOLOR))) {
        DrawIconEx(dc, centre - iconSize / 2, top, icon, iconSize, iconSize, 0, nullptr, DI_NORMAL);
        // Loaded without LR_SHARED, so the icon is ours to destroy after each paint.
        DestroyIcon(icon);
    }

    const wchar_t *face = chineseFace(dc);
    SetBkMode(dc, TRANSPARENT);
    struct Line {
        const wchar_t *text;
        int size;
        int weight;
        COLORREF colour;
    };
    wchar_t sizeLine[96];
    swprintf(sizeLine, 96, L"\u89c6\u56fe %ld \u00d7 %ld \u50cf\u7d20 \u00b7 %u DPI", long(client.right),
             long(client.bottom), dpi);
    const Line lines[] = {
        {L"\u6816\u6728\u90bb\u91cc", 40, FW_BOLD, RGB(0x1F, 0x9D, 0x74)},
        {L"Qimu Linli", 18, FW_NORMAL, RGB(0x33, 0x3D, 0x39)},
        {L"Windows \u8fd0\u884c\u5668 \u00b7 "
         L"\u66ff\u4ee3\u5f15\u64ce\uff08\u672c\u6784\u5efa\u4e0d\u542b\u5e94\u7528\u754c\u9762\uff09",
         14, FW_NORMAL, RGB(0x5C, 0x66, 0x62)},
        {L"Windows runner \u00b7 stand-in engine (this build runs no app screens)", 14, FW_NORMAL,
         RGB(0x5C, 0x66, 0x62)},
        {sizeLine, 12, FW_NORMAL, RGB(0x8A, 0x94, 0x90)},
    };
    int y = top + iconSize + px(16);
    for (const Line &line : lines) {
        // A negative height asks for that character height; a positive one would include the
        // internal leading and give smaller letters.
        HFONT font =
            CreateFontW(-px(line.size), 0, 0, 0, line.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, line.colour);
        RECT box{0, y, client.right, y + px(line.size * 2)};
        DrawTextW(dc, line.text, -1, &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
        // The font has to leave the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
        // Each line takes twice its font size: at 96 DPI the 40 pixel title moves the next line
        // down by 80.
        y += px(line.size * 2);
    }
    EndPaint(view, &paint);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT:
        paintView(window);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done; paintView fills the whole client area itself, and a separate
        // erase would flicker.
        return 1;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void registerClasses()
{
    // The static runs this once per process, however many engines are made.
    static const bool registered = [] {
        WNDCLASSW link{};
        link.lpfnWndProc = linkProcedure;
        link.hInstance = GetModuleHandleW(nullptr);
        link.lpszClassName = kLinkClass;
        RegisterClassW(&link);
        WNDCLASSW view{};
        // The content is centred, so a change of either side has to repaint all of it, not just
        // the strip that appeared.
        view.style = CS_HREDRAW | CS_VREDRAW;
        view.lpfnWndProc = viewProcedure;
        view.hInstance = GetModuleHandleW(nullptr);
        view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        view.lpszClassName = kViewClass;
        RegisterClassW(&view);
        return true;
    }();
    (void)registered;
}

// Runs `task` once on this thread after `milliseconds`, through a thread timer.
void runLater(UINT milliseconds, std::function<void()> task)
{
    // Keyed by timer id, since a thread timer's callback gets nothing else that could lead to its
    // task.
    static std::map<UINT_PTR, std::function<void()>> pending;
    const UINT_PTR id = SetTimer(nullptr, 0, milliseconds, [](HWND, UINT, UINT_PTR timer, DWORD) {
        // A timer repeats until it is killed, so this comes first to make it fire once.
        KillTimer(nullptr, timer);
        const auto it = pending.find(timer);
        if (it == pending.end())
            return;
        // Taken out of the map before it runs, so the task may schedule another one.
        std::function<void()> run = std::move(it->second);
        pending.erase(it);
        run();
    });
    // Stored after SetTimer without a race: the callback is dispatched by this thread's message
    // loop, so it cannot run before this line.
    if (id)
        pending[id] = std::move(task);
}

// Null for an error or "not implemented". The pointer leads into `reply` and is valid only as long
// as that is.
const core::ChannelValue *successOf(const core::MethodReply &reply)
{
    const auto *success = std::get_if<core::ReplySuccess>(&reply);
    return success ? &success->value : nullptr;
}

// The app side of velmora.exe: a forwarded link is taken at once; the screenshot hot key
// captures the screen, covers it with the overlay for two seconds and ends the capture. In a
// preview engine it says "ready" and shows nothing but its view.
class StandInApp {
public:
    StandInApp(BinaryMessenger *messenger, bool trace, bool preview)
        : m_login(messenger, "velmora/browser_login"), m_window(messenger, "velmora/window"),
          m_alive(std::make_shared<bool>(true))
    {
        // A preview handles the window channel alone: it gets no login handler and starts no
        // captures.
        if (preview) {
            m_window.SetMethodCallHandler(
                [trace](const core::MethodCall &call, std::unique_ptr<MethodResult> result) {
                    if (call.method != "show") {
                        result->NotImplemented();
                        return;
                    }
                    if (trace)
                        traceLine("preview show " + core::describeValue(call.arguments));
                    result->Success();
                });
            // Sent after the handler is in place, so a "show" that follows finds it.
            m_window.InvokeMethod("ready");
            return;
        }
        m_login.SetMethodCallHandler(
            [this, trace](const core::MethodCall &call, std::unique_ptr<MethodResult> result) {
                if (call.method != "available") {
                    result->NotImplemented();
                    return;
                }
                // "available" only announces a link, so it is answered straight away; the link
                // itself comes with the reply to "take".
                result->Success();
                m_login.InvokeMethod("take", {}, [trace](const core::MethodReply &reply) {
                    const auto *success = std::get_if<core::ReplySuccess>(&reply);
                    const std::string *link = success ? success->value.get<std::string>() : nullptr;
                    if (trace && link && !link->empty())
                        traceLine("take " + *link);
                });
            });
        m_window.SetMethodCallHandler([this](const core::MethodCall &call, std::unique_ptr<MethodResult> result) {
            if (call.method == "screenshotHotkey") {
                // Answered before the capture starts, so the runner's call does not wait for the
                // chain of calls that follows.
                result->Success();
                capture();
            } else if (call.method == "screenshotCancelled") {
                result->Success();
                endCapture();
            } else {
                result->NotImplemented();
            }
        });
    }

    // Replies and the two-second timer hold copies of this flag and may come after the object has
    // gone; each checks it before touching `this`.
    ~StandInApp() { *m_alive = false; }

private:
    // Runs the capture as a chain, each step started by the previous one's reply: captureScreen,
    // enterCapture, then presentCapture and a timer that ends it. A hot key pressed while a
    // capture runs is ignored.
    void capture()
    {
        if (m_capturing)
            return;
        m_capturing = true;
        m_window.InvokeMethod("captureScreen", {}, [this, alive = m_alive](const core::MethodReply &reply) {
            if (!*alive)
                return;
            const core::ChannelValue *capture = successOf(reply);
            // A successful reply can still hold null, meaning no picture; the flag is cleared so
            // that the next hot key works.
            if (!capture || capture->isNull()) {
                m_capturing = false;
                return;
            }
            core::ChannelMap area;
            // Only the four numbers of the area go back to the runner; the pixels and the window
            // list are left behind.
            for (const char *key : {"left", "top", "width", "height"}) {
                if (const core::ChannelValue *value = core::FindMapValue(*capture, key))
                    area.emplace(key, *value);
            }
            m_window.InvokeMethod("enterCapture", std::move(area), [this, alive](const core::MethodReply &entered) {
                if (!*alive)
                    return;
                // When the overlay is refused there is nothing to exit, so only the flag is reset.
                if (!successOf(entered)) {
                    m_capturing = false;
                    return;
                }
                m_window.InvokeMethod("presentCapture");
                runLater(2000, [this, alive] {
                    if (*alive)
                        endCapture();
                });
            });
        });
    }

    void endCapture()
    {
        // Both the timer and a cancel from the runner lead here; the flag lets the first one send
        // "exitCapture" and stops the other.
        if (!m_capturing)
            return;
        m_capturing = false;
        m_window.InvokeMethod("exitCapture");
    }

    MethodChannel m_login;
    MethodChannel m_window;
    std::shared_ptr<bool> m_alive;
    bool m_capturing = false;
};

} // namespace

// The engine and its view in one object. The order of the members matters: m_link must exist
// before the two messengers that share it, and m_standIn, which uses m_app, comes last.
class StubEngine::Impl final : public Engine, public EngineView {
public:
    Impl(int width, int height, EngineProject project, StubEngineOptions options)
        : m_project(std::move(project)), m_options(std::move(options)), m_link(std::make_shared<Link>()),
          m_runner(m_link, kRunner), m_app(m_link, kApp), m_registrar(&m_runner)
    {
        registerClasses();
        m_link->onEvent = m_options.onEvent;
        m_link->trace = m_options.trace;
        // Leaves the engine not running and without a view, so both engine() and view() of the
        // controller return null.
        if (!m_options.startsEngine)
            return;
        // A message-only window: it is never shown and serves just to bring queued tasks into the
        // thread's message loop.
        m_link->window = CreateWindowExW(0, kLinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
        if (!m_link->window)
            return;
        SetWindowLongPtrW(m_link->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_link.get()));
        m_engineRunning = true;
        // A WS_CHILD window needs a parent from the start; under HWND_MESSAGE it stays off the
        // screen until a host moves it into its own window.
        if (m_options.makesView)
            m_view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                     height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (m_options.standInApp)
            m_standIn = std::make_unique<StandInApp>(&m_app, m_options.trace,
                                                     m_project.entrypoint == "mediaPreviewMain");
        if (m_options.trace)
            traceLine("engine started " + WideToUtf8(m_project.aotLibraryPath) + " with " +
                      std::to_string(m_project.entrypointArguments.size()) + " arguments");
    }

    ~Impl() override
    {
        // Goes while the link is still open, because its channels remove their handlers through
        // m_app.
        m_standIn.reset();
        m_link->closed = true;
        // Waiting tasks may hold `this`, as the frame task does, so they are dropped and not run.
        m_link->tasks.clear();
        // The view may already be gone, destroyed together with the host window it was moved into.
        if (m_view && IsWindow(m_view))
            DestroyWindow(m_view);
        if (m_link->window)
            DestroyWindow(m_link->window);
        m_link->event("controller released");
    }

    bool running() const { return m_engineRunning; }
    HWND viewWindow() const { return m_view; }
    BinaryMessenger *app() { return &m_app; }
    const EngineProject &project() const { return m_project; }
    const StubEngineOptions &options() const { return m_options; }

    BinaryMessenger *messenger() override { return &m_runner; }

    void SetNextFrameCallback(std::function<void()> callback) override
    {
        m_link->event("next-frame callback");
        // Replaces a callback that has not run yet. Setting one does not ask for a frame; it waits
        // for the next redraw.
        m_nextFrame = std::move(callback);
    }

    void ReloadSystemFonts() override
    {
        m_link->event("fonts reloaded");
        if (m_view)
            InvalidateRect(m_view, nullptr, FALSE);
    }

    PluginRegistrar *GetRegistrarForPlugin(const std::string &pluginName) override
    {
        m_link->event("registrar " + pluginName);
        return &m_registrar;
    }

    HWND GetNativeWindow() override { return m_view; }

    void redraw()
    {
        m_link->event("redraw");
        if (m_view)
            InvalidateRect(m_view, nullptr, FALSE);
        // The frame is a queued task, not tied to WM_PAINT, so callbacks come even for a view that
        // is not visible or does not exist.
        m_link->post([this] {
            m_link->event("frame");
            // Emptied before the call: it runs once, and may itself set the callback for the
            // following frame.
            if (auto callback = std::exchange(m_nextFrame, {}))
                callback();
        });
    }

private:
    EngineProject m_project;
    StubEngineOptions m_options;
    std::shared_ptr<Link> m_link;
    SideMessenger m_runner;
    SideMessenger m_app;
    StubRegistrar m_registrar;
    HWND m_view = nullptr;
    bool m_engineRunning = false;
    std::function<void()> m_nextFrame;
    std::unique_ptr<StandInApp> m_standIn;
};

StubEngine::StubEngine(int width, int height, EngineProject project, StubEngineOptions options)
    : m_impl(std::make_unique<Impl>(width, height, std::move(project), std::move(options)))
{
}

StubEngine::~StubEngine() = default;

// The engine belongs to this controller, so the pointer must not be used after the controller is
// released.
Engine *StubEngine::engine()
{
    return m_impl->running() ? m_impl.get() : nullptr;
}

EngineView *StubEngine::view()
{
    return m_impl->viewWindow() ? m_impl.get() : nullptr;
}

void StubEngine::ForceRedraw()
{
    m_impl->redraw();
}

std::optional<LRESULT> StubEngine::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                            LPARAM lparam)
{
    // The hook stands for the engine's and plugins' turn at the message; without one, no value
    // tells the caller that it was not handled.
    if (m_impl->options().topLevelHook)
        return m_impl->options().topLevelHook(window, message, wparam, lparam);
    return std::nullopt;
}

// The other end of the link from engine()->messenger(), for code that plays the app.
BinaryMessenger *StubEngine::appMessenger()
{
    return m_impl->app();
}

const EngineProject &StubEngine::project() const
{
    return m_impl->project();
}

bool engineTraceRequested()
{
    wchar_t value[4] = {};
    const DWORD length = GetEnvironmentVariableW(L"VELMORA_ENGINE_TRACE", value, 4);
    // Exactly "1" turns tracing on: an unset variable gives length 0, "10" gives 2, and a value
    // too long for the buffer gives the size it would need.
    return length == 1 && value[0] == L'1';
}

EngineFactory DefaultEngineFactory()
{
    // The environment is read each time an engine is made, not once when the factory is.
    return [](int width, int height, const EngineProject &project) -> std::unique_ptr<EngineViewController> {
        StubEngineOptions options;
        options.standInApp = true;
        options.trace = engineTraceRequested();
        return std::make_unique<StubEngine>(width, height, project, std::move(options));
    };
}

void ResyncEngineOutputStreams()
{
    // The stand-in writes through the C runtime's own streams, which the caller reopened.
    std::fflush(stdout);
}

} // namespace velmora::runner::win32
