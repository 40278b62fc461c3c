/*
 * Turns typed method calls into the binary messages of a BinaryMessenger and back. An incoming
 * message is decoded and handed to the handler with a MethodResult, which encodes the answer; an
 * outgoing call is encoded, and its reply decoded before the callback sees it. Decoding failures
 * on either path become an ordinary error reply. The messenger is borrowed and must outlive the
 * channel.
 */
#include "engine/method_channel.h"

#include "core/channel_codec.h"

namespace velmora::runner::win32 {

using core::ChannelCodec;

namespace {

const char kCodecError[] = "channel-codec";

} // namespace

MethodResult::MethodResult(BinaryMessenger::Reply reply) : m_reply(std::move(reply)) {}

MethodResult::~MethodResult()
{
    if (!m_answered)
        NotImplemented();
}

void MethodResult::Success(core::ChannelValue value)
{
    answer(core::MethodReply(std::in_place_type<core::ReplySuccess>, std::move(value)));
}

void MethodResult::Error(std::string code, std::string message, core::ChannelValue details)
{
    answer(core::ReplyError{std::move(code), std::move(message), std::move(details)});
}

void MethodResult::NotImplemented()
{
    answer(core::ReplyNotImplemented{});
}

void MethodResult::answer(const core::MethodReply &reply)
{
    if (m_answered)
        return;
    // Set before the reply runs, so a callback that comes back here cannot answer twice.
    m_answered = true;
    if (m_reply)
        m_reply(ChannelCodec::encodeReply(reply));
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, std::string name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // Only an end that installed a handler removes it; a channel used just for calls leaves
    // another object's handler of the same name alone.
    if (m_handlerSet && m_messenger)
        m_messenger->SetMessageHandler(m_name, {});
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler)
{
    if (!m_messenger)
        return;
    m_handlerSet = bool(handler);
    if (!handler) {
        m_messenger->SetMessageHandler(m_name, {});
        return;
    }
    m_messenger->SetMessageHandler(m_name, [handler = std::move(handler)](const core::ChannelBytes &message,
                                                                          BinaryMessenger::Reply reply) {
        // Made before decoding, so that an undecodable call has something to be answered with.
        auto result = std::make_unique<MethodResult>(std::move(reply));
        auto call = ChannelCodec::decodeMethodCall(message);
        if (!call) {
            result->Error(kCodecError, "The method call could not be decoded");
            return;
        }
        // The handler now owns the result and may keep it to answer later.
        handler(*call, std::move(result));
    });
}

void MethodChannel::InvokeMethod(const std::string &method, core::ChannelValue arguments,
                                 std::function<void(const core::MethodReply &)> onReply)
{
    if (!m_messenger)
        return;
    BinaryMessenger::Reply reply;
    if (onReply) {
        // The callback is wrapped only when there is one; otherwise the messenger gets an empty
        // reply and nothing is decoded.
        reply = [onReply = std::move(onReply)](const core::ChannelBytes &bytes) {
            const auto decoded = ChannelCodec::decodeReply(bytes);
            onReply(decoded ? *decoded
                            : core::MethodReply(
                                  core::ReplyError{kCodecError, "The reply could not be decoded", {}}));
        };
    }
    m_messenger->Send(m_name, ChannelCodec::encodeMethodCall({method, std::move(arguments)}),
                      std::move(reply));
}

} // namespace velmora::runner::win32
