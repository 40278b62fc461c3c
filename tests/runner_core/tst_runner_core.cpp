// The runner's shared rules and channel codec. One source, built by g++ for Linux
// (tst_runner_core) and by mingw-w64 to run under wine (win_runner_core).
#include "core/channel_codec.h"
#include "core/desktop_rules.h"
#include "core/sign_in_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace velmora::runner::core;

namespace {

const std::string kPrefix(kSignInLinkPrefix);

// One of every kind, nested.
ChannelValue everyKind()
{
    return ChannelMap{
        {"bool", true},
        {"bytes", ChannelBytes{0, 1, 0xFF}},
        {"double", -0.5},
        {"empty list", ChannelList{}},
        {"empty map", ChannelMap{}},
        {"false", false},
        {"int32", std::int32_t(-7)},
        {"int64", std::int64_t(0x100000005LL)},
        {"list", ChannelList{ChannelValue(), "栖木邻里", std::int32_t(1), ChannelList{2.25}}},
        {"null", ChannelValue()},
        {"string", "mireldovra://login/x"},
    };
}

} // namespace

TEST(SignInLink, Rules)
{
    struct Row {
        const char *name;
        std::string link;
        bool accepted;
    };
    const Row rows[] = {
        {"prefix alone, 23 bytes", kPrefix, true},
        {"512 bytes", kPrefix + std::string(512 - kPrefix.size(), 'a'), true},
        {"513 bytes", kPrefix + std::string(513 - kPrefix.size(), 'a'), false},
        {"upper-case prefix", "MIRELDOVRA://login/x", false},
        {"shorter than the prefix", "mireldovra://login", false},
        {"space", kPrefix + "a b", false},
        {"tab", kPrefix + "a\tb", false},
        {"line feed", kPrefix + "a\nb", false},
        {"carriage return", kPrefix + "a\rb", false},
        {"double quote", kPrefix + "a\"b", false},
        {"backslash", kPrefix + "a\\b", false},
        {"NUL", kPrefix + std::string("a\0b", 3), false},
        {"delete 0x7F", kPrefix + "a\177b", false},
        {"control 0x01", kPrefix + "a\001b", false},
        {"not ASCII", kPrefix + "\xc3\xa9", false},
        {"every printable", kPrefix + "!#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~", true},
        {"empty", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isSignInLink(row.link), row.accepted);
        EXPECT_EQ(isForwardedSignInLink(row.link), row.accepted);
    }
}

TEST(SignInLink, FirstValidArgumentAndPendingLink)
{
    EXPECT_EQ(firstSignInLink({kPrefix + "a b", "--flag", kPrefix + "first", kPrefix + "second"}),
              kPrefix + "first");
    EXPECT_EQ(firstSignInLink({"MIRELDOVRA://login/x"}), "");
    EXPECT_EQ(firstSignInLink({}), "");

    PendingLoginLink::set(kPrefix + "one");
    PendingLoginLink::set(kPrefix + "two");
    EXPECT_EQ(PendingLoginLink::take(), kPrefix + "two");
    EXPECT_EQ(PendingLoginLink::take(), "");
}

TEST(SignInLink, CopyData)
{
    const std::string longest = kPrefix + std::string(512 - kPrefix.size(), 'a');
    const std::string tooLong = kPrefix + std::string(600 - kPrefix.size(), 'a');
    const std::string withNul = kPrefix + std::string("a\0b", 3);
    struct Row {
        const char *name;
        std::uintptr_t tag;
        const void *data;
        std::size_t size;
        bool accepted;
    };
    const Row rows[] = {
        {"512 bytes", kForwardedLinkTag, longest.data(), longest.size(), true},
        {"600 bytes", kForwardedLinkTag, tooLong.data(), tooLong.size(), false},
        {"a NUL", kForwardedLinkTag, withNul.data(), withNul.size(), false},
        {"tag 0x4D424C48", 0x4D424C48, longest.data(), longest.size(), false},
        {"null data", kForwardedLinkTag, nullptr, longest.size(), false},
        {"no bytes", kForwardedLinkTag, longest.data(), 0, false},
        {"counted NUL terminator", kForwardedLinkTag, longest.c_str(), longest.size() + 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto link = forwardedLinkOf(row.tag, row.data, row.size);
        EXPECT_EQ(link.has_value(), row.accepted);
        if (link) {
            EXPECT_EQ(*link, longest);
        }
    }
}

TEST(DesktopRules, ScalingTruncates)
{
    struct Row {
        int logical;
        unsigned dpi;
        int physical;
    };
    const Row rows[] = {{1280, 144, 1920}, {720, 144, 1080}, {10, 144, 15},   {10, 120, 12},
                        {11, 120, 13},     {1280, 96, 1280}, {-11, 120, -13}, {1280, 0, 1280}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.logical) + " at " + std::to_string(row.dpi));
        EXPECT_EQ(scaleLogical(row.logical, row.dpi), row.physical);
    }
    const auto area = logicalWorkArea(0, 0, 1920, 1040, 144);
    EXPECT_DOUBLE_EQ(area[0], 0);
    EXPECT_DOUBLE_EQ(area[1], 0);
    EXPECT_DOUBLE_EQ(area[2], 1280);
    EXPECT_NEAR(area[3], 693.33, 0.01);
    EXPECT_NE(area[3], std::floor(area[3]));
    const auto moved = logicalWorkArea(-1920, 30, 0, 1070, 192);
    EXPECT_DOUBLE_EQ(moved[0], -960);
    EXPECT_DOUBLE_EQ(moved[1], 15);
    EXPECT_DOUBLE_EQ(moved[2], 960);
    EXPECT_DOUBLE_EQ(moved[3], 520);
}

TEST(DesktopRules, OpenUrl)
{
    const std::string base = "https://example.test/";
    const std::string longPath(2048 - base.size(), 'a');
    struct Row {
        const char *name;
        ChannelValue argument;
        std::string opened; // empty: refused
    };
    const Row rows[] = {
        {"https", "https://example.test/a?b=1", "https://example.test/a?b=1"},
        {"http", "http://example.test/", "http://example.test/"},
        {"space is encoded", "https://example.test/a b", "https://example.test/a%20b"},
        {"quote is encoded", "https://example.test/a\"b", "https://example.test/a%22b"},
        {"2048 bytes", base + longPath, base + longPath},
        {"2049 bytes", base + "a" + longPath, ""},
        {"upper-case scheme", "HTTPS://example.test/", ""},
        {"other scheme", "file:///etc/passwd", ""},
        {"script", "javascript:alert(1)", ""},
        {"line feed", "https://example.test/\n", ""},
        {"carriage return", "https://example.test/\r", ""},
        {"tab", "https://example.test/\t", ""},
        {"backslash", "https://example.test\\evil", ""},
        {"delete", "https://example.test/\x7f", ""},
        {"no host", "https:///path", ""},
        {"user information", "https://user:pw@example.test/", ""},
        {"not a text", std::int32_t(1), ""},
        {"null", ChannelValue(), ""},
        // What the encoding keeps and what it escapes.
        {"host only", "https://example.test", "https://example.test"},
        {"port", "https://example.test:8443/x", "https://example.test:8443/x"},
        {"port out of range", "https://example.test:65536/", ""},
        {"port not a number", "https://example.test:ab/", ""},
        {"IPv6 literal", "http://[::1]:80/", "http://[::1]:80/"},
        {"space in the host", "https://exa mple.test/", ""},
        {"not ASCII in the path", "https://example.test/\xe6\xa0\x96", "https://example.test/%E6%A0%96"},
        {"a name past ASCII", "https://\xe4\xbe\x8b\xe5\xad\x90.test/a", "https://%E4%BE%8B%E5%AD%90.test/a"},
        {"percent escapes stay, a stray one is escaped", "https://example.test/%41%zz%",
         "https://example.test/%41%25zz%25"},
        {"delimiters", "https://example.test/a:b@c!$&'()*+,;=?q=/?#f?/",
         "https://example.test/a:b@c!$&'()*+,;=?q=/?#f?/"},
        {"a second hash, brackets and the rest", "https://example.test/[a]<b>{c}|^`#x#y",
         "https://example.test/%5Ba%5D%3Cb%3E%7Bc%7D%7C%5E%60#x%23y"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto url = openableUrlOf(row.argument);
        EXPECT_EQ(url.value_or(""), row.opened);
    }
}

TEST(DesktopRules, DialableNumbers)
{
    struct Row {
        ChannelValue number;
        bool dialable;
    };
    const Row rows[] = {
        {"+8613800000000", true},
        {"138-0013", false},
        {std::string(21, '1'), true},
        {std::string(22, '1'), false},
        {"", false},
        {std::int64_t(13800000000LL), false},
        {"\xef\xbc\x91\xef\xbc\x93", false}, // full-width digits
        {"138 0013", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(describeValue(row.number));
        const auto number = dialableNumberOf(row.number);
        EXPECT_EQ(number.has_value(), row.dialable);
        if (number) {
            EXPECT_EQ(ChannelValue(*number), row.number);
        }
    }
    EXPECT_TRUE(IsDialableNumber("+1+2"));
    EXPECT_FALSE(IsDialableNumber("1a"));
}

TEST(DesktopRules, BadgeAndThumbnailArguments)
{
    const auto badge = [](std::size_t bytes, ChannelValue size) {
        return badgePixelsOf(ChannelMap{{"pixels", ChannelBytes(bytes, 7)}, {"size", std::move(size)}})
            .has_value();
    };
    const ChannelValue argument = ChannelMap{{"pixels", ChannelBytes(1024, 7)}, {"size", std::int32_t(16)}};
    const auto full = badgePixelsOf(argument);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->edge, 16);
    EXPECT_EQ(full->rgba, FindMapValue(argument, "pixels")->get<ChannelBytes>()->data());
    EXPECT_TRUE(badge(1025, std::int32_t(16)));
    EXPECT_FALSE(badge(1023, std::int32_t(16)));
    EXPECT_FALSE(badge(64, std::int32_t(23171)));
    EXPECT_FALSE(badge(64, std::numeric_limits<std::int32_t>::max()));
    EXPECT_FALSE(badge(64, std::int32_t(0)));
    EXPECT_FALSE(badge(64, std::int32_t(-4)));
    EXPECT_FALSE(badge(1024, std::int64_t(16)));
    EXPECT_FALSE(badgePixelsOf(ChannelValue()));
    EXPECT_FALSE(badgePixelsOf(ChannelMap{{"pixels", "not bytes"}, {"size", std::int32_t(1)}}));

    EXPECT_EQ(thumbnailSizeOf(ChannelMap{{"path", "C:\\a.png"}}), 480);
    EXPECT_EQ(thumbnailSizeOf(ChannelMap{{"size", std::int64_t(64)}}), 480);
    EXPECT_EQ(thumbnailSizeOf(ChannelMap{{"size", std::int32_t(64)}}), 64);
    EXPECT_EQ(thumbnailSizeOf("C:\\a.png"), 480);

    const ChannelValue ints = ChannelMap{{"small", std::int32_t(7)},
                                         {"wide", std::int64_t(0x100000005LL)},
                                         {"negative wide", std::int64_t(-1)},
                                         {"real", 7.0}};
    EXPECT_EQ(GetIntArgument(ints, "small", -1), 7);
    EXPECT_EQ(GetIntArgument(ints, "wide", -1), 5);
    EXPECT_EQ(GetIntArgument(ints, "negative wide", 0), -1);
    EXPECT_EQ(GetIntArgument(ints, "real", -1), -1);
    EXPECT_EQ(GetIntArgument(ints, "missing", -1), -1);
    EXPECT_EQ(GetIntArgument(std::int32_t(7), "small", -1), -1);
}

TEST(DesktopRules, DriveAbsolutePaths)
{
    struct Row {
        std::string path;
        bool local;
    };
    const Row rows[] = {
        {"C:\\Users\\a\\b.png", true},
        {"d:/photos/b.png", true},
        {"\\\\server\\share\\b.png", false},
        {"//server/share/b.png", false},
        {"\\\\?\\C:\\b.png", false},
        {"\\\\.\\pipe\\b", false},
        {"\\??\\C:\\b.png", false},
        {"b.png", false},
        {"C:b.png", false},
        {"\\b.png", false},
        {std::string("C:\\a\0b", 6), false},
        {"", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(isDriveAbsolutePath(row.path), row.local);
    }
}

TEST(ChannelCodec, EveryKindRoundTrips)
{
    const ChannelValue values[] = {
        ChannelValue(),
        true,
        false,
        std::int32_t(std::numeric_limits<std::int32_t>::min()),
        std::int64_t(std::numeric_limits<std::int64_t>::max()),
        3.5,
        std::numeric_limits<double>::infinity(),
        "",
        "栖木邻里",
        ChannelBytes{},
        ChannelBytes{0, 0x80, 0xFF},
        ChannelList{},
        everyKind(),
    };
    for (const ChannelValue &value : values) {
        SCOPED_TRACE(describeValue(value));
        const ChannelBytes bytes = ChannelCodec::encodeValue(value);
        EXPECT_EQ(ChannelCodec::decodeValue(bytes), value);
    }
    // The wire form is fixed: little-endian, tag first.
    EXPECT_EQ(ChannelCodec::encodeValue(std::int32_t(0x01020304)), (ChannelBytes{3, 4, 3, 2, 1}));
    EXPECT_EQ(ChannelCodec::encodeValue("ab"), (ChannelBytes{6, 2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(ChannelCodec::encodeValue(ChannelMap{{"k", true}}),
              (ChannelBytes{9, 1, 0, 0, 0, 1, 0, 0, 0, 'k', 2}));

    const MethodCall call{"badge", everyKind()};
    EXPECT_EQ(ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(call)), call);
    const MethodReply replies[] = {ReplySuccess{everyKind()}, ReplySuccess{},
                                   ReplyError{"ARGUMENT", "path is required", std::int32_t(3)},
                                   ReplyNotImplemented{}};
    for (const MethodReply &reply : replies)
        EXPECT_EQ(ChannelCodec::decodeReply(ChannelCodec::encodeReply(reply)), reply);
    EXPECT_TRUE(ChannelCodec::encodeReply(ReplyNotImplemented{}).empty());
}

TEST(ChannelCodec, TruncatedAndMalformedInputIsRefused)
{
    const ChannelBytes value = ChannelCodec::encodeValue(everyKind());
    for (std::size_t n = 0; n < value.size(); ++n)
        EXPECT_FALSE(ChannelCodec::decodeValue(std::span(value).first(n))) << "cut at " << n;
    ChannelBytes trailing = value;
    trailing.push_back(0);
    EXPECT_FALSE(ChannelCodec::decodeValue(trailing));

    const ChannelBytes call = ChannelCodec::encodeMethodCall({"take", ChannelValue()});
    for (std::size_t n = 0; n < call.size(); ++n)
        EXPECT_FALSE(ChannelCodec::decodeMethodCall(std::span(call).first(n))) << "cut at " << n;
    const ChannelBytes error = ChannelCodec::encodeReply(ReplyError{"E", "m", ChannelValue()});
    for (std::size_t n = 1; n < error.size(); ++n)
        EXPECT_FALSE(ChannelCodec::decodeReply(std::span(error).first(n))) << "cut at " << n;

    const ChannelBytes refused[] = {
        {10},                                                    // unknown tag
        {6, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},                        // a string longer than what is left
        {7, 0xFF, 0xFF, 0xFF, 0x7F},                             // bytes longer than what is left
        {8, 0xFF, 0xFF, 0xFF, 0xFF, 0},                          // a list of more values than bytes
        {9, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0, 0, 'k', 0},         // a map of more entries than bytes
        {6, 2, 0, 0, 0, 0xC3, 0x28},                             // invalid UTF-8
        {6, 3, 0, 0, 0, 0xED, 0xA0, 0x80},                       // a surrogate
        {6, 2, 0, 0, 0, 0xC0, 0x80},                             // an overlong NUL
        {9, 2, 0, 0, 0, 1, 0, 0, 0, 'b', 0, 1, 0, 0, 0, 'a', 0}, // keys out of order
        {9, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 'a', 0}, // a key twice
        {9, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0},                    // a key that is no UTF-8
    };
    for (const ChannelBytes &bytes : refused)
        EXPECT_FALSE(ChannelCodec::decodeValue(bytes)) << describeValue(ChannelValue(bytes));

    EXPECT_FALSE(ChannelCodec::decodeMethodCall(ChannelCodec::encodeValue(std::int32_t(1))));
    EXPECT_FALSE(ChannelCodec::decodeReply(ChannelBytes{2, 0}));
    EXPECT_FALSE(ChannelCodec::decodeReply(ChannelBytes{1, 0, 0, 0, 0}));
    EXPECT_EQ(ChannelCodec::decodeReply(ChannelBytes{}), MethodReply(ReplyNotImplemented{}));
}

TEST(ChannelCodec, NestingStopsAtSixtyFour)
{
    const auto nested = [](int depth) {
        ChannelValue value = std::int32_t(1);
        for (int i = 0; i < depth; ++i)
            value = ChannelList{std::move(value)};
        return ChannelCodec::encodeValue(value);
    };
    EXPECT_TRUE(ChannelCodec::decodeValue(nested(ChannelCodec::kMaxDepth)));
    EXPECT_FALSE(ChannelCodec::decodeValue(nested(ChannelCodec::kMaxDepth + 1)));
    // A deep input far past the limit is refused, not recursed into.
    ChannelBytes deep;
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), {8, 1, 0, 0, 0});
    deep.push_back(0);
    EXPECT_FALSE(ChannelCodec::decodeValue(deep));
}

TEST(PreviewPlacement, BesideTheMainWindowInsideTheWorkArea)
{
    const WindowRect screen{0, 0, 1920, 1040};
    struct Case {
        const char *name;
        WindowRect main;
        WindowRect area;
        double scale;
        WindowRect expected;
    };
    const Case cases[] = {
        {"right of the main window", {10, 10, 1000, 700}, screen, 1.0, {1010, 42, 800, 600}},
        {"left when the right is full", {1000, 100, 900, 700}, screen, 1.0, {200, 132, 800, 600}},
        {"centred on the right edge when neither fits", {700, 100, 700, 700}, screen, 1.0, {1000, 132, 800, 600}},
        {"centred, kept inside the work area", {0, 0, 1900, 900}, screen, 1.0, {1120, 32, 800, 600}},
        {"150 % scale", {10, 10, 1000, 700}, {0, 0, 2880, 1560}, 1.5, {1010, 58, 1200, 900}},
        {"cut to a small work area, top kept inside", {0, 400, 300, 300}, {0, 0, 700, 500}, 1.0, {0, 0, 700, 500}},
        {"work area beside a panel", {200, 600, 800, 400}, {100, 30, 1820, 1010}, 1.0, {1000, 440, 800, 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placePreviewWindow(c.main, c.area, c.scale), c.expected) << c.name;
}
