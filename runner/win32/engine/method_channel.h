#pragma once

#include "core/channel_value.h"
#include "engine/engine.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora::runner::win32 {

// The answer to one method call; it answers exactly once. Dropped without an answer, it
// answers "not implemented", so the caller is never left waiting.
class MethodResult {
public:
    explicit MethodResult(BinaryMessenger::Reply reply);
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;
    ~MethodResult();

    void Success(core::ChannelValue value = {});
    void Error(std::string code, std::string message = {}, core::ChannelValue details = {});
    void NotImplemented();

private:
    void answer(const core::MethodReply &reply);

    BinaryMessenger::Reply m_reply;
    bool m_answered = false;
};

using MethodCallHandler =
    std::function<void(const core::MethodCall &call, std::unique_ptr<MethodResult> result)>;

// One end of a named method channel over an engine's messenger, with the runner's codec.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger *messenger, std::string name);
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;
    // Removes this end's handler.
    ~MethodChannel();

    const std::string &name() const { return m_name; }

    // A call that does not decode is answered with the error "channel-codec".
    void SetMethodCallHandler(MethodCallHandler handler);

    // Sends a call without waiting; `onReply`, when given, gets the answer on a later turn. An
    // answer that does not decode arrives as the error "channel-codec".
    void InvokeMethod(const std::string &method, core::ChannelValue arguments = {},
                      std::function<void(const core::MethodReply &)> onReply = {});

private:
    BinaryMessenger *m_messenger;
    std::string m_name;
    bool m_handlerSet = false;
};

} // namespace velmora::runner::win32
