// The runner's shared rules and channel codec. One source, built by g++ for Linux
// (tst_runner_core) and by mingw-w64 to run under wine (win_runner_core).
#include "core/capture_rules.h"
#include "core/channel_codec.h"
#include "core/desktop_rules.h"
#include "core/sign_in_link.h"
#include "core/tcp_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace velmora::runner::core;

namespace {

// A std::string copy, so that the rows below can append to the prefix with + and use its size to
// build links of an exact length.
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
    // The filler is 512 or 513 less the prefix size, so the whole link lands on the limit or one
    // byte past it. The NUL row passes a count of 3, because a std::string made from a bare
    // literal would stop at the NUL. Octal escapes end after three digits, so in "a\177b" the b
    // stays a letter; a hex escape would have taken it as another digit.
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
        // Both checks are held to the same answer for the same link. A rule changed in one of them
        // alone fails here.
        EXPECT_EQ(isForwardedSignInLink(row.link), row.accepted);
    }
}

TEST(SignInLink, FirstValidArgumentAndPendingLink)
{
    // An argument with the right prefix but a space in it is passed over, not treated as the end
    // of the search. Of the two valid links after it, the earlier one wins.
    EXPECT_EQ(firstSignInLink({kPrefix + "a b", "--flag", kPrefix + "first", kPrefix + "second"}),
              kPrefix + "first");
    // No valid link, or no arguments, gives an empty text.
    EXPECT_EQ(firstSignInLink({"MIRELDOVRA://login/x"}), "");
    EXPECT_EQ(firstSignInLink({}), "");

    // The holder is reached through static calls and keeps one link: a second set replaces the
    // first, and take hands the link out and clears it. The last take also leaves nothing pending
    // for whatever runs next in this process.
    PendingLoginLink::set(kPrefix + "one");
    PendingLoginLink::set(kPrefix + "two");
    EXPECT_EQ(PendingLoginLink::take(), kPrefix + "two");
    EXPECT_EQ(PendingLoginLink::take(), "");
}

TEST(SignInLink, CopyData)
{
    // The rows below keep raw pointers into these three strings, so the strings have to be
    // declared first and stay unchanged while the rows are in use.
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
    // The refused rows mostly spoil one thing at a time: the foreign tag and the null pointer come
    // with the size that was accepted in the first row. The last row counts the terminator of
    // c_str(), so its 513 bytes break both the length limit and the ban on NUL.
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
        // One row is accepted and it holds the longest link, so the text is compared with that.
        // Another accepted row with a different text would need an expected text of its own.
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
    // The result is logical * dpi / 96, cut toward zero. 11 at 120 dpi is 13.75 and gives 13; -11
    // gives -13, where rounding down would give -14. A dpi of 0 leaves the value as it is at 96.
    const Row rows[] = {{1280, 144, 1920}, {720, 144, 1080}, {10, 144, 15},   {10, 120, 12},
                        {11, 120, 13},     {1280, 96, 1280}, {-11, 120, -13}, {1280, 0, 1280}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.logical) + " at " + std::to_string(row.dpi));
        EXPECT_EQ(scaleLogical(row.logical, row.dpi), row.physical);
    }
    // The arguments are the four physical edges, while the result is left, top, width and height
    // in logical units. Here 1040 * 96 / 144 is 693.33, and the fraction has to survive, unlike in
    // scaleLogical.
    const auto area = logicalWorkArea(0, 0, 1920, 1040, 144);
    EXPECT_DOUBLE_EQ(area[0], 0);
    EXPECT_DOUBLE_EQ(area[1], 0);
    EXPECT_DOUBLE_EQ(area[2], 1280);
    EXPECT_NEAR(area[3], 693.33, 0.01);
    EXPECT_NE(area[3], std::floor(area[3]));
    // A monitor left of the primary one at twice the scale: the left edge -1920 becomes -960, the
    // width is (0 - -1920) / 2 = 960, and the height is (1070 - 30) / 2 = 520. Taking the right or
    // bottom edge for a size would give 0 and 535.
    const auto moved = logicalWorkArea(-1920, 30, 0, 1070, 192);
    EXPECT_DOUBLE_EQ(moved[0], -960);
    EXPECT_DOUBLE_EQ(moved[1], 15);
    EXPECT_DOUBLE_EQ(moved[2], 960);
    EXPECT_DOUBLE_EQ(moved[3], 520);
}

TEST(DesktopRules, OpenUrl)
{
    const std::string base = "https://example.test/";
    // Sized so that base and path together make 2048 bytes; the row with one more "a" is then the
    // first length refused.
    const std::string longPath(2048 - base.size(), 'a');
    struct Row {
        const char *name;
        ChannelValue argument;
        std::string opened; // empty: refused
    };
    // An argument has one of three outcomes: opened as it stands, opened after escaping, or
    // refused. In "/%41%zz%" the valid escape %41 stays, while the two percent signs without two
    // hex digits after them become %25. In "#x#y" the first hash starts the fragment and stays,
    // and the second becomes %23. Characters past ASCII are escaped by their UTF-8 bytes, in the
    // host name too.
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
        // A refusal is turned into an empty text, which lets one column hold both the expected URL
        // and the refusal.
        EXPECT_EQ(url.value_or(""), row.opened);
    }
}

TEST(DesktopRules, DialableNumbers)
{
    struct Row {
        ChannelValue number;
        bool dialable;
    };
    // The limit is 21 characters, shown by the pair of 21 and 22 ones. A number sent as an integer
    // is refused even though its digits would do, and full-width digits are refused because their
    // UTF-8 bytes are not '0' to '9'.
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
            // An accepted number comes back unchanged, with nothing stripped or reformatted.
            EXPECT_EQ(ChannelValue(*number), row.number);
        }
    }
    // A plus sign is allowed past the first character too.
    EXPECT_TRUE(IsDialableNumber("+1+2"));
    EXPECT_FALSE(IsDialableNumber("1a"));
}

TEST(DesktopRules, BadgeAndThumbnailArguments)
{
    // The size is passed as a ChannelValue so that a case can choose its integer width. The byte
    // block uses round brackets, which mean a count and a fill value; braces would make a block of
    // two bytes. The lambda hands back a bool, because the pixels in the result point into a
    // temporary argument.
    const auto badge = [](std::size_t bytes, ChannelValue size) {
        return badgePixelsOf(ChannelMap{{"pixels", ChannelBytes(bytes, 7)}, {"size", std::move(size)}})
            .has_value();
    };
    const ChannelValue argument = ChannelMap{{"pixels", ChannelBytes(1024, 7)}, {"size", std::int32_t(16)}};
    const auto full = badgePixelsOf(argument);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->edge, 16);
    // The result points at the bytes inside the argument and holds no copy, so the argument has to
    // outlive it.
    EXPECT_EQ(full->rgba, FindMapValue(argument, "pixels")->get<ChannelBytes>()->data());
    // An edge of 16 needs 16 * 16 * 4 = 1024 bytes. Surplus bytes are accepted; one byte short is
    // not.
    EXPECT_TRUE(badge(1025, std::int32_t(16)));
    EXPECT_FALSE(badge(1023, std::int32_t(16)));
    // 23171 is the first edge whose byte count passes the 32-bit signed range: 23171 * 23171 * 4 =
    // 2,147,580,964, against a maximum of 2,147,483,647. Wrapped to 32 bits it would be negative,
    // and 64 bytes would look like enough.
    EXPECT_FALSE(badge(64, std::int32_t(23171)));
    // In 32-bit arithmetic this product wraps round to 4, which 64 bytes would also satisfy.
    EXPECT_FALSE(badge(64, std::numeric_limits<std::int32_t>::max()));
    EXPECT_FALSE(badge(64, std::int32_t(0)));
    // -4 * -4 * 4 is 64, exactly the bytes supplied, so the byte count alone cannot catch a
    // negative edge; the sign has to be tested as well.
    EXPECT_FALSE(badge(64, std::int32_t(-4)));
    EXPECT_FALSE(badge(1024, std::int64_t(16)));
    EXPECT_FALSE(badgePixelsOf(ChannelValue()));
    EXPECT_FALSE(badgePixelsOf(ChannelMap{{"pixels", "not bytes"}, {"size", std::int32_t(1)}}));

    EXPECT_EQ(thumbnailSizeOf(ChannelMap{{"path", "C:\\a.png"}}), 480);
    // The size is read as an int32 or not at all: a 64-bit 64 falls back to 480, as does a missing
    // key or an argument that is not a map.
    EXPECT_EQ(thumbnailSizeOf(ChannelMap{{"size", std::int64_t(64)}}), 480);
    EXPECT_EQ(thumbnailSizeOf(ChannelMap{{"size", std::int32_t(64)}}), 64);
    EXPECT_EQ(thumbnailSizeOf("C:\\a.png"), 480);

    const ChannelValue ints = ChannelMap{{"small", std::int32_t(7)},
                                         {"wide", std::int64_t(0x100000005LL)},
                                         {"negative wide", std::int64_t(-1)},
                                         {"real", 7.0}};
    EXPECT_EQ(GetIntArgument(ints, "small", -1), 7);
    // GetIntArgument does take a 64-bit value and keeps its low 32 bits, so 0x100000005 gives 5.
    // This differs from the badge and thumbnail sizes above, which do not accept an int64.
    EXPECT_EQ(GetIntArgument(ints, "wide", -1), 5);
    // The fallback is 0 here, since with -1 a failed lookup would look the same as the right
    // answer.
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
    // The integers sit at the ends of their ranges and keep their own width. Infinity can be
    // listed because it equals itself; a NaN would fail the comparison below even if its bits came
    // back intact.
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
    // A string is tag 6, a four-byte length and the bytes, with no terminator.
    EXPECT_EQ(ChannelCodec::encodeValue("ab"), (ChannelBytes{6, 2, 0, 0, 0, 'a', 'b'}));
    // Read in order: tag 9 for a map, a count of 1, the key as a length of 1 and 'k' without a tag
    // of its own, then tag 2, which is true and has no further bytes.
    EXPECT_EQ(ChannelCodec::encodeValue(ChannelMap{{"k", true}}),
              (ChannelBytes{9, 1, 0, 0, 0, 1, 0, 0, 0, 'k', 2}));

    const MethodCall call{"badge", everyKind()};
    EXPECT_EQ(ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(call)), call);
    // ReplySuccess{} stands for a success without a result, which has to stay distinct from
    // ReplyNotImplemented after decoding.
    const MethodReply replies[] = {ReplySuccess{everyKind()}, ReplySuccess{},
                                   ReplyError{"ARGUMENT", "path is required", std::int32_t(3)},
                                   ReplyNotImplemented{}};
    for (const MethodReply &reply : replies)
        EXPECT_EQ(ChannelCodec::decodeReply(ChannelCodec::encodeReply(reply)), reply);
    // "Not implemented" is the reply of zero bytes, so an encoder that wrote any marker for it
    // would change the wire form.
    EXPECT_TRUE(ChannelCodec::encodeReply(ReplyNotImplemented{}).empty());
}

TEST(ChannelCodec, TruncatedAndMalformedInputIsRefused)
{
    const ChannelBytes value = ChannelCodec::encodeValue(everyKind());
    // The loop stops before the full size, so each prefix is a real cut. Wherever it falls, in a
    // tag, a length or nested content, the decoder has to refuse and not return the part it has
    // read.
    for (std::size_t n = 0; n < value.size(); ++n)
        EXPECT_FALSE(ChannelCodec::decodeValue(std::span(value).first(n))) << "cut at " << n;
    ChannelBytes trailing = value;
    // A complete value followed by one byte too many is refused: the decoder has to use up its
    // whole input.
    trailing.push_back(0);
    EXPECT_FALSE(ChannelCodec::decodeValue(trailing));

    const ChannelBytes call = ChannelCodec::encodeMethodCall({"take", ChannelValue()});
    for (std::size_t n = 0; n < call.size(); ++n)
        EXPECT_FALSE(ChannelCodec::decodeMethodCall(std::span(call).first(n))) << "cut at " << n;
    const ChannelBytes error = ChannelCodec::encodeReply(ReplyError{"E", "m", ChannelValue()});
    // Starts at 1 because zero bytes are a valid reply, the "not implemented" one.
    for (std::size_t n = 1; n < error.size(); ++n)
        EXPECT_FALSE(ChannelCodec::decodeReply(std::span(error).first(n))) << "cut at " << n;

    // Lengths and counts are little-endian, so the map row claims 0x0FFFFFFF = 268,435,455 entries
    // with six bytes left. Keys have to rise strictly: "b" before "a" is refused, and so is "a"
    // twice. In the UTF-8 rows, 0xC3 opens a two-byte sequence that 0x28 cannot continue, and ED
    // A0 80 would be the surrogate U+D800.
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

    // A well-formed value is still no method call when it is a bare integer.
    EXPECT_FALSE(ChannelCodec::decodeMethodCall(ChannelCodec::encodeValue(std::int32_t(1))));
    EXPECT_FALSE(ChannelCodec::decodeReply(ChannelBytes{2, 0}));
    EXPECT_FALSE(ChannelCodec::decodeReply(ChannelBytes{1, 0, 0, 0, 0}));
    EXPECT_EQ(ChannelCodec::decodeReply(ChannelBytes{}), MethodReply(ReplyNotImplemented{}));
}

TEST(ChannelCodec, NestingStopsAtSixtyFour)
{
    // Wraps an int32 in the given number of lists, so the argument counts the lists and leaves out
    // the innermost value. A depth of 0 would encode the bare integer.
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
    // These five bytes open a list of one value, so 100,000 rounds give 500,000 bytes of lists,
    // one inside the other, and the final 0 is the innermost value. Writing the bytes directly
    // avoids building a ChannelValue that deep in the test itself.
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
        unsigned dpi;
        WindowRect expected;
    };
    // Rectangles are x, y, width and height. The preview is 800 x 600 logical, 32 below the top of
    // the main window. Right is tried first, then left, then half overlap: with the main window at
    // 700 and 700 wide, neither 1400 + 800 nor 700 - 800 fits in 1920, so x is 1400 - 400 = 1000.
    // The result is then kept inside the work area, as in 1900 - 400 = 1500 moved back to 1120. At
    // 98 dpi, 600 * 98 / 96 = 612.5 gives 613.
    const Case cases[] = {
        {"right of the main window", {10, 10, 1000, 700}, screen, 96, {1010, 42, 800, 600}},
        {"left when the right is full", {1000, 100, 900, 700}, screen, 96, {200, 132, 800, 600}},
        {"at the right edge: left of it", {1120, 100, 800, 700}, screen, 96, {320, 132, 800, 600}},
        {"half overlap when neither fits", {700, 100, 700, 700}, screen, 96, {1000, 132, 800, 600}},
        {"half overlap, kept inside the work area", {0, 0, 1900, 900}, screen, 96, {1120, 32, 800, 600}},
        {"150 % scale", {10, 10, 1000, 700}, {0, 0, 2880, 1560}, 144, {1010, 58, 1200, 900}},
        {"MulDiv rounds to the nearest, halves up", {0, 0, 10, 10}, {0, 0, 3000, 2000}, 98, {10, 33, 817, 613}},
        {"a work area under 800 x 600", {0, 400, 300, 300}, {0, 0, 700, 500}, 96, {0, 0, 700, 500}},
        {"work area beside a panel", {200, 600, 800, 400}, {100, 30, 1820, 1010}, 96, {1000, 440, 800, 600}},
        {"no DPI is the logical one", {10, 10, 1000, 700}, screen, 0, {1010, 42, 800, 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(previewPlacement(c.main, c.area, c.dpi), c.expected) << c.name;
}

TEST(CaptureRules, CapturableWindows)
{
    // A visible window with the given class; the other fields keep their defaults, so a case has
    // to set just what it is about.
    const auto window = [](std::string className) {
        WindowDescriptor d;
        d.visible = true;
        d.className = std::move(className);
        return d;
    };
    struct Case {
        const char *name;
        WindowDescriptor window;
        bool capturable;
    };
    std::vector<Case> cases = {
        {"an application window", window("Notepad"), true},
        {"the main window", window("ENGINE_RUNNER_WIN32_WINDOW"), true},
        {"a tool window with a taskbar button", window("Palette"), true},
        {"a cloaked state of 0", window("Notepad"), true},
        {"hidden", window("Notepad"), false},
        {"minimised", window("Notepad"), false},
        {"click-through", window("Notepad"), false},
        {"a tool window", window("Palette"), false},
        {"cloaked", window("ApplicationFrameWindow"), false},
        {"a class is compared case-sensitively", window("progman"), true},
    };
    // The states are set by position in the list above, so a row inserted among the first nine
    // shifts these indexes and puts a state on the wrong window. The application-window style
    // outweighs the tool-window style when both are set; case 7 has the tool-window style alone
    // and is refused.
    cases[2].window.extendedStyle = kExStyleToolWindow | kExStyleAppWindow;
    // A cloaked state that was read as 0 counts as not cloaked; case 8 shows that 2 does.
    cases[3].window.cloaked = 0;
    cases[4].window.visible = false;
    cases[5].window.minimised = true;
    cases[6].window.extendedStyle = kExStyleTransparent;
    cases[7].window.extendedStyle = kExStyleToolWindow;
    cases[8].window.cloaked = 2;
    // The names are string literals and outlive the loop, so the pointer stored in the case stays
    // valid. The comparison is exact: "Progman" is refused here, while "progman" is accepted
    // above.
    for (const char *refused :
         {"Progman", "WorkerW", "tooltips_class32", "SysShadow", "AltsnapOverlay", "VELMORA_SCREENSHOT_OVERLAY"})
        cases.push_back({refused, window(refused), false});
    for (const Case &c : cases)
        EXPECT_EQ(isCapturableWindow(c.window), c.capturable) << c.name;
}

TEST(CaptureRules, WindowsClippedToTheVirtualScreen)
{
    // Two monitors, the secondary one left of the primary: the origin is negative.
    const ScreenEdges screen{-1920, -200, 1920, 1080};
    struct Case {
        const char *name;
        // The window comes as left, top, right and bottom edges, but the expected rectangle is x,
        // y, width and height, measured from the top left corner of the capture.
        ScreenEdges window;
        std::optional<CaptureWindowRect> expected;
    };
    // The window is cut to the screen and then moved by its origin: -1800 - -1920 = 120 and 0 -
    // -200 = 200. The minimum of 4 pixels applies after the cut, so a window from 1917 to 2500
    // keeps 3 and is dropped. In the last row the edges must be cut before they are narrowed, as
    // the low 32 bits of 2^40 are all 0.
    const Case cases[] = {
        {"inside the secondary monitor", {-1800, 0, -1000, 600}, CaptureWindowRect{120, 200, 800, 600}},
        {"across both, cut at the far edges", {-2000, -300, 2000, 1200}, CaptureWindowRect{0, 0, 3840, 1280}},
        {"4 pixels wide is kept", {0, 0, 4, 100}, CaptureWindowRect{1920, 200, 4, 100}},
        {"3 pixels wide", {0, 0, 3, 100}, std::nullopt},
        {"3 pixels high", {0, 0, 100, 3}, std::nullopt},
        {"3 pixels left after the cut", {1917, 0, 2500, 100}, std::nullopt},
        {"outside", {2000, 0, 2500, 100}, std::nullopt},
        {"inverted", {100, 100, 0, 0}, std::nullopt},
        {"edges past the int range", {-(std::int64_t(1) << 40), 0, std::int64_t(1) << 40, 50},
         CaptureWindowRect{0, 200, 3840, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(windowRectInCapture(c.window, screen), c.expected) << c.name;
}

TEST(CaptureRules, CaptureAreaAndEnterCaptureArguments)
{
    // The limit is 8192 * 8192 = 67,108,864 pixels, and one more row passes it. 65536 * 65536
    // would wrap to 0 in 32 bits, and 2^40 * 2^40 to 0 in 64 bits; neither may pass as a small
    // area.
    EXPECT_TRUE(captureAreaOk(8192, 8192));
    EXPECT_FALSE(captureAreaOk(8192, 8193));
    EXPECT_FALSE(captureAreaOk(65536, 65536));
    EXPECT_FALSE(captureAreaOk(0, 10));
    EXPECT_FALSE(captureAreaOk(std::int64_t(1) << 40, std::int64_t(1) << 40)) << "no 64-bit wrap-around";

    const auto area = [](ChannelMap map) { return captureAreaOf(ChannelValue(std::move(map))); };
    // The argument gives a position and a size, the result holds edges: -1920 + 3840 = 1920 on the
    // right.
    EXPECT_EQ(area({{"left", std::int32_t(-1920)}, {"top", std::int32_t(0)}, {"width", std::int32_t(3840)},
                    {"height", std::int32_t(1080)}}),
              (std::variant<CaptureArea, ReplyError>(CaptureArea{-1920, 0, 1920, 1080})));
    // A 64-bit int is read by its low 32 bits.
    EXPECT_EQ(area({{"width", std::int64_t(0x100000010LL)}, {"height", std::int32_t(5)}}),
              (std::variant<CaptureArea, ReplyError>(CaptureArea{0, 0, 16, 5})));
    // A zero width, a missing height and sizes sent as doubles share one answer, the ARGUMENT
    // error.
    for (const ChannelMap &missing : {ChannelMap{{"width", std::int32_t(0)}, {"height", std::int32_t(5)}},
                                      ChannelMap{{"width", std::int32_t(5)}}, ChannelMap{{"width", 5.0}, {"height", 5.0}}}) {
        const auto answer = area(missing);
        ASSERT_TRUE(std::holds_alternative<ReplyError>(answer));
        EXPECT_EQ(std::get<ReplyError>(answer).code, "ARGUMENT");
    }
    // The left edge plus 11 is one past the largest int32, so the right edge cannot be held. The
    // size itself is valid, which is why the code is CAPTURE_WINDOW and not ARGUMENT. With a width
    // of 10 the edge falls exactly on the maximum and is accepted.
    const auto farEdge = area({{"left", std::int32_t(std::numeric_limits<std::int32_t>::max() - 10)},
                           {"width", std::int32_t(11)},
                           {"height", std::int32_t(5)}});
    ASSERT_TRUE(std::holds_alternative<ReplyError>(farEdge));
    EXPECT_EQ(std::get<ReplyError>(farEdge).code, "CAPTURE_WINDOW");
    EXPECT_TRUE(std::holds_alternative<CaptureArea>(area({{"left", std::int32_t(std::numeric_limits<std::int32_t>::max() - 10)},
                                                           {"width", std::int32_t(10)},
                                                           {"height", std::int32_t(5)}})));
}

TEST(ClipboardRules, ImageArgumentAndBottomUpPixels)
{
    // A 2 x 2 picture: the top row red then green, the bottom row blue then half-clear white.
    const ChannelBytes rgba{0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0x40, 0xFF, 0xFF, 0xFF, 0x01};
    // Without a png argument the key is left out of the map altogether, which is not the same
    // input as a key with an empty value; that one is tested separately below.
    const auto argument = [](ChannelBytes pixels, ChannelValue width, ChannelValue height, ChannelValue png = {}) {
        ChannelMap map{{"rgba", std::move(pixels)}, {"width", std::move(width)}, {"height", std::move(height)}};
        if (!png.isNull())
            map.emplace("png", std::move(png));
        return ChannelValue(std::move(map));
    };
    // The argument is a temporary that is gone after this statement, so the pixels must not be
    // read through the image. The checks look just at whether it exists and at its null png
    // pointer.
    const auto image = clipboardImageOf(argument(rgba, std::int32_t(2), std::int32_t(2)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->png, nullptr);
    // The byte count has to be exactly 2 * 2 * 4 = 16. Both 15 and 17 are refused, where the badge
    // accepts surplus bytes.
    ChannelBytes fifteen(rgba.begin(), rgba.end() - 1);
    EXPECT_FALSE(clipboardImageOf(argument(fifteen, std::int32_t(2), std::int32_t(2))));
    ChannelBytes seventeen = rgba;
    seventeen.push_back(0);
    EXPECT_FALSE(clipboardImageOf(argument(seventeen, std::int32_t(2), std::int32_t(2))));
    EXPECT_FALSE(clipboardImageOf(argument(rgba, std::int64_t(2), std::int32_t(2)))) << "64-bit width";
    // -2 * -2 * 4 is also 16, so the sign has to be checked apart from the byte count.
    EXPECT_FALSE(clipboardImageOf(argument(rgba, std::int32_t(-2), std::int32_t(-2))));
    EXPECT_FALSE(clipboardImageOf(ChannelValue(rgba)));
    // The byte count matches the sides here and the size is still refused.
    EXPECT_FALSE(clipboardImageSizeOk(std::size_t(65536) * 65536 * 4, 65536, 65536));
    // The same product cut to 32 bits is 0, so a narrow multiplication would find that 0 bytes
    // match.
    EXPECT_FALSE(clipboardImageSizeOk(0, 65536, 65536));
    // "png" counts only as non-empty bytes.
    EXPECT_EQ(clipboardImageOf(argument(rgba, std::int32_t(2), std::int32_t(2), ChannelBytes{}))->png, nullptr);
    EXPECT_EQ(clipboardImageOf(argument(rgba, std::int32_t(2), std::int32_t(2), "png"))->png, nullptr);
    // The image points into its argument, which must outlive it.
    const ChannelValue withPngArgument = argument(rgba, std::int32_t(2), std::int32_t(2), ChannelBytes{1, 2});
    const auto withPng = clipboardImageOf(withPngArgument);
    ASSERT_TRUE(withPng && withPng->png);
    EXPECT_EQ(*withPng->png, (ChannelBytes{1, 2}));

    ChannelBytes dib(16);
    // Rows swap places and red and blue swap within a pixel. The blue pixel 0, 0, FF, 40 becomes
    // FF, 0, 0, 40 at the start of the block. Alpha is carried over and the colours are not
    // multiplied by it: white with alpha 1 stays FF, FF, FF.
    rgbaToBottomUpBgra(rgba.data(), dib.data(), 2, 2);
    // Stored row 0 is the bottom row; each pixel blue, green, red, alpha.
    EXPECT_EQ(dib, (ChannelBytes{0xFF, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0x80}));
}

namespace {

// Builds the 33 bytes up to the end of the first chunk, with length and type open to change so
// that a case can spoil one of them. The type must point at four characters or more.
ChannelBytes pngHeader(std::uint32_t width, std::uint32_t height, std::uint32_t length = 13,
                       const char *type = "IHDR")
{
    ChannelBytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const std::uint32_t word : {length}) {
        // PNG numbers are stored with the highest byte first, so 13 becomes 0, 0, 0, 13.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(std::uint8_t(word >> shift));
    }
    bytes.insert(bytes.end(), type, type + 4);
    for (const std::uint32_t word : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(std::uint8_t(word >> shift));
    }
    // Bit depth 8, colour type 6 (RGBA), three zero method bytes, then four zero bytes in the
    // place of the checksum. pngHeaderOk accepts the 10 x 10 header with these, so this test does
    // not depend on a correct checksum.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

// Builds a block in the DROPFILES layout: a 20-byte header with the offset of the names in its
// first four bytes and the wide flag in its last four, both little-endian, then the names. The
// caller supplies the closing NULs, which lets a case leave them out.
ChannelBytes dropFiles(const std::u16string &names, bool wide = true, std::uint32_t namesAt = 20)
{
    ChannelBytes bytes(20, 0);
    for (int i = 0; i < 4; ++i) {
        bytes[std::size_t(i)] = std::uint8_t(namesAt >> (8 * i));
        bytes[std::size_t(16 + i)] = std::uint8_t(i == 0 && wide ? 1 : 0);
    }
    // Fills the gap up to an offset past the header. With an offset inside the header the block
    // keeps its 20 bytes and the names still follow at 20, so that header points into itself.
    bytes.resize(std::max<std::size_t>(bytes.size(), namesAt), 0);
    for (const char16_t c : names) {
        bytes.push_back(std::uint8_t(c & 0xFF));
        // Wide names are stored low byte first. Narrow names lose the high byte, so they have to
        // be plain ASCII.
        if (wide)
            bytes.push_back(std::uint8_t(c >> 8));
    }
    return bytes;
}

} // namespace

TEST(ClipboardRules, PngHeaders)
{
    struct Case {
        const char *name;
        ChannelBytes bytes;
        bool ok;
    };
    ChannelBytes badSignature = pngHeader(10, 10);
    badSignature[1] = 'p';
    const ChannelBytes whole = pngHeader(10, 10);
    // The height lies in bytes 20 to 23, so a cut to 23 bytes takes off its last byte. The limit
    // on pixels is the 8192 x 8192 used for captures.
    const Case cases[] = {
        {"a 10 x 10 header", whole, true},
        {"8192 x 8192", pngHeader(8192, 8192), true},
        {"one pixel too many", pngHeader(8192, 8193), false},
        {"65,536 x 65,536", pngHeader(65536, 65536), false},
        {"zero width", pngHeader(0, 10), false},
        {"a side past 2^31 - 1", pngHeader(0x80000000u, 1), false},
        {"a wrong signature", badSignature, false},
        {"another first chunk", pngHeader(10, 10, 13, "IDAT"), false},
        {"a wrong IHDR length", pngHeader(10, 10, 12), false},
        {"the signature alone", ChannelBytes(whole.begin(), whole.begin() + 8), false},
        {"cut inside the height", ChannelBytes(whole.begin(), whole.begin() + 23), false},
        {"empty", ChannelBytes{}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pngHeaderOk(c.bytes.data(), c.bytes.size()), c.ok) << c.name;
    // The size is a claim, as the block behind it holds 33 bytes; the refusal has to come from the
    // size alone.
    EXPECT_FALSE(pngHeaderOk(whole.data(), kMaxClipboardPngBytes + 1)) << "a block past the limit is not read";
    EXPECT_FALSE(pngHeaderOk(nullptr, 40));
}

TEST(ClipboardRules, DropFilesHeaders)
{
    struct Case {
        const char *name;
        ChannelBytes bytes;
        bool ok;
    };
    // The count of 19 is two names of 8 characters, the NUL between them and the two at the end.
    // It has to be given, or the text would stop at the first NUL.
    ChannelBytes cutEnd = dropFiles(std::u16string(u"C:\\a.txt\0C:\\b.txt\0\0", 19));
    cutEnd.pop_back();
    // A list ends with a NUL after the last name's own NUL, while an empty list is a single NUL.
    // The row with 18 characters drops the closing one. In the row with an offset of 400 the block
    // is exactly 400 bytes long, so nothing is left at the place where the names should start.
    const Case cases[] = {
        {"two wide names", dropFiles(std::u16string(u"C:\\a.txt\0C:\\b.txt\0\0", 19)), true},
        {"an empty list", dropFiles(std::u16string(u"\0", 1)), true},
        {"narrow names", dropFiles(std::u16string(u"C:\\a\0\0", 6), false), true},
        {"names after a gap", dropFiles(std::u16string(u"C:\\a\0\0", 6), true, 28), true},
        {"no double NUL", dropFiles(std::u16string(u"C:\\a.txt\0C:\\b.txt\0", 18)), false},
        {"the last NUL cut in half", cutEnd, false},
        {"names inside the header", dropFiles(std::u16string(u"C:\\a\0\0", 6), true, 8), false},
        {"names past the block", dropFiles(std::u16string(), true, 400), false},
        {"a header cut short", ChannelBytes(12, 0), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dropFilesHeaderOk(c.bytes.data(), c.bytes.size()), c.ok) << c.name;
}

TEST(TcpRows, LoopbackEndsOfAConnection)
{
    // As Windows reads them on a little-endian machine: 127.0.0.1 is 0x0100007F, port 49177
    // (0xC019) is 0x19C0.
    const TcpRow listener = tcpRowFromWin32(kWin32TcpListening, 0x0100007F, 0x19C0, 0, 0, 900);
    EXPECT_EQ(listener.localAddress, kLoopbackAddress);
    EXPECT_EQ(listener.localPort, 49177);
    EXPECT_EQ(listener.state, TcpState::Listening);
    EXPECT_EQ(listener.pid, 900u);

    // A connection within one machine shows up twice, once from each end with local and remote
    // swapped. The process ids differ by end, so the checks below can tell which row was picked.
    // The last three rows each miss one condition: the address, the state or a usable port.
    const std::vector<TcpRow> rows = {
        listener,
        tcpRowFromWin32(kWin32TcpEstablished, 0x0100007F, 0x19C0, 0x0100007F, 0x31D4, 900), // the server's end
        tcpRowFromWin32(kWin32TcpEstablished, 0x0100007F, 0x31D4, 0x0100007F, 0x19C0, 700), // the client's end
        tcpRowFromWin32(kWin32TcpEstablished, 0x0200007F, 0x32D4, 0x0100007F, 0x19C0, 701), // from 127.0.0.2
        tcpRowFromWin32(8, 0x0100007F, 0x33D4, 0x0100007F, 0x19C0, 702),                   // closing
        tcpRowFromWin32(kWin32TcpEstablished, 0x0100007F, 0x0000, 0x0100007F, 0x19C0, 703), // port 0
    };
    // The server's port comes first, then the client's. The client's row has the client's port as
    // its local one, so 0xD431 is matched against the local side and 49177 against the remote
    // side; findOwnEndRow matches them the other way round.
    const TcpRow *client = findLoopbackClientRow(rows, 49177, 0xD431);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->pid, 700u);
    const TcpRow *own = findOwnEndRow(rows, 49177, 0xD431);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pid, 900u) << "the server's own row";
    // Swapped, the server's own end would pass for the client: the own-end check then names
    // the client's process.
    EXPECT_EQ(findLoopbackClientRow(rows, 0xD431, 49177)->pid, 900u);
    EXPECT_EQ(findOwnEndRow(rows, 0xD431, 49177)->pid, 700u);
    EXPECT_FALSE(findLoopbackClientRow(rows, 49177, 0xD432)) << "127.0.0.2";
    EXPECT_FALSE(findLoopbackClientRow(rows, 49177, 0xD433)) << "not established";
    EXPECT_FALSE(findLoopbackClientRow(rows, 49177, 49177)) << "equal ports";
    EXPECT_FALSE(findOwnEndRow(rows, 49177, 0xD432));
    const auto ours = [](const TcpRow &row) { return row.pid == 900; };
    // Port, listening state and the caller's condition on the row must all hold. The last check
    // has the right port and state but asks for another process, so it fails.
    EXPECT_TRUE(hasLoopbackListener(rows, 49177, ours));
    EXPECT_FALSE(hasLoopbackListener(rows, 0xD431, ours)) << "a connected port is no listener";
    EXPECT_FALSE(hasLoopbackListener(rows, 49177, [](const TcpRow &row) { return row.pid == 700; }));

    const auto ports = [](ChannelValue local, ChannelValue peer) {
        return peerPortsOf(ChannelMap{{"local_port", std::move(local)}, {"peer_port", std::move(peer)}});
    };
    // Ports have to be int32 values from 1 to 65535 that differ from each other.
    EXPECT_EQ(ports(std::int32_t(49177), std::int32_t(54321)), (PeerPorts{49177, 54321}));
    EXPECT_EQ(ports(std::int32_t(1), std::int32_t(65535)), (PeerPorts{1, 65535}));
    EXPECT_FALSE(ports(std::int32_t(0), std::int32_t(54321))) << "port 0";
    EXPECT_FALSE(ports(std::int32_t(49177), std::int32_t(65536)));
    EXPECT_FALSE(ports(std::int32_t(49177), std::int32_t(49177))) << "equal ports";
    EXPECT_FALSE(ports(std::int64_t(49177), std::int32_t(54321))) << "a 64-bit int";
    EXPECT_FALSE(peerPortsOf(ChannelValue()));
    // On Windows, 0 is the idle process and 4 the System process.
    EXPECT_TRUE(isSystemProcessId(0));
    EXPECT_TRUE(isSystemProcessId(4));
    EXPECT_FALSE(isSystemProcessId(700));
}

TEST(TcpRows, Win32TableBlock)
{
    // Two rows, as GetExtendedTcpTable lays them out.
    const std::uint32_t fields[] = {2,
                                    kWin32TcpEstablished, 0x0100007F, 0x19C0, 0x0100007F, 0x31D4, 900,
                                    kWin32TcpListening, 0, 0x5000, 0, 0, 4};
    ChannelBytes block;
    for (const std::uint32_t word : fields) {
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back(std::uint8_t(word >> shift));
    }
    const auto rows = tcpRowsOfWin32Table(block.data(), block.size());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], tcpRowFromWin32(kWin32TcpEstablished, 0x0100007F, 0x19C0, 0x0100007F, 0x31D4, 900));
    // 0x5000 with its two bytes swapped is 0x0050, port 80.
    EXPECT_EQ((*rows)[1].localPort, 80);
    EXPECT_EQ((*rows)[1].state, TcpState::Listening);
    // A count that claims a row more than the block holds, and a block too short for a count.
    block.resize(block.size() - 1);
    // The block is now 51 bytes and still claims two rows. The whole table is refused; the first
    // row, which is intact, is not returned by itself.
    EXPECT_FALSE(tcpRowsOfWin32Table(block.data(), block.size()));
    // The count becomes 0xFF0000FF, over four billion rows, so it has to be checked against the
    // block size before it is relied on.
    block[0] = 0xFF;
    block[3] = 0xFF;
    EXPECT_FALSE(tcpRowsOfWin32Table(block.data(), block.size()));
    EXPECT_FALSE(tcpRowsOfWin32Table(block.data(), 3));
    const ChannelBytes empty{0, 0, 0, 0};
    // A count of 0 is a valid table without rows, distinct from the refusal above.
    EXPECT_EQ(tcpRowsOfWin32Table(empty.data(), empty.size())->size(), 0u);
}
