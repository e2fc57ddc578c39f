// The meeting protocol's messages, the base64 coder and the request builder.
#include "rpc/base64.h"
#include "rpc/pbformatter.h"
#include "rpc/rpc.pb.h"

#include "testenvironment.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <QDir>
#include <QProcess>

#include <clocale>
#include <cstdio>
#include <functional>

namespace rpc = com::kelvra::server::core::rpc;
using google::protobuf::util::MessageDifferencer;

namespace {

// Takes int because values such as 0xfb do not fit a signed char, and a braced list does not allow
// narrowing. The bytes are appended one by one, so a zero is kept like any other.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// Undoes both layers of a request, base64 and then protobuf. It uses EXPECT because ASSERT cannot
// be used in a function that returns a value; after a failure the caller goes on with whatever was
// parsed.
rpc::MessageWrapper decodeRequest(const std::string &text)
{
    rpc::MessageWrapper w;
    EXPECT_TRUE(w.ParseFromString(decodeBase64(text))) << text;
    return w;
}

// Reads protobuf text format. Unknown field names and missing required fields make the parse fail,
// so a slip in an expected text shows up here and not as a puzzling difference later.
rpc::MessageWrapper fromText(const std::string &text)
{
    rpc::MessageWrapper w;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &w)) << text;
    return w;
}

} // namespace

// --- messages ------------------------------------------------------------------

TEST(MeetingMessages, SchemaDescriptorHasTheDocumentedShape)
{
    const google::protobuf::FileDescriptor *file = rpc::MessageWrapper::descriptor()->file();
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    // The size of the whole schema in serialized form. Adding or removing a field or changing the
    // length of a name moves it, so a schema change has to be made here knowingly.
    EXPECT_EQ(proto.ByteSizeLong(), 4956u);
    EXPECT_EQ(file->name(), "rpc.proto");
    EXPECT_EQ(file->package(), "com.kelvra.server.core.rpc");
    ASSERT_EQ(file->message_type_count(), 20);
    // Together with the count of 20, the names at index 0 and 19 fix both ends of the message
    // list.
    EXPECT_EQ(file->message_type(0)->name(), "ProtocolBufferVersion");
    EXPECT_EQ(file->message_type(19)->name(), "JoinMeetingMessageResult");
    EXPECT_EQ(file->enum_type_count(), 1);
    EXPECT_EQ(rpc::ProtocolBufferVersion::kValue, 4);
}

TEST(MeetingMessages, LogoutWrapperCarriesTypeAndSessionOnly)
{
    rpc::MessageWrapper w;
    w.set_type(rpc::MessageWrapper::kLogoutMessage);
    w.set_session_id("ab");
    // A tag byte is the field number times 8 plus the wire type: 0x08 is field 1 as a varint, 0x12
    // is field 2 with a length. The length 2 and the two letters follow.
    EXPECT_EQ(w.SerializeAsString(), bytesOf({0x08, 0x02, 0x12, 0x02, 'a', 'b'}));
}

TEST(MeetingMessages, LocationIsPackedAndAcceptedEitherWay)
{
    rpc::CanvasObjectMessage m;
    for (double v : {1.5, -2.0, 3.25})
        m.add_location(v);
    const std::string packed = m.SerializeAsString();
    // One tag byte, one length byte and three doubles of 8 bytes each.
    ASSERT_EQ(packed.size(), 2u + 24u);
    // 0x42 is 8 * 8 + 2, field 8 with a length: all the values share this one record.
    EXPECT_EQ(packed[0], char(0x42));
    EXPECT_EQ(packed[1], char(24));

    // Builds the unpacked form of the same field, in which every value has its own tag. 0x41 is 8
    // * 8 + 1, field 8 as a 64-bit value. The 8 bytes are cut from the packed text behind its two
    // leading bytes, so the value for i = 1 starts at offset 10.
    std::string separate;
    for (int i = 0; i < 3; ++i)
        separate += char(0x41) + packed.substr(2 + 8 * i, 8);
    rpc::CanvasObjectMessage back;
    ASSERT_TRUE(back.ParseFromString(separate));
    ASSERT_EQ(back.location_size(), 3);
    EXPECT_DOUBLE_EQ(back.location(0), 1.5);
    EXPECT_DOUBLE_EQ(back.location(1), -2.0);
    EXPECT_DOUBLE_EQ(back.location(2), 3.25);

    // size likewise: one varint record per element.
    rpc::CanvasObjectMessage sizes;
    // 0x60 is 12 * 8 + 0, field 12 as a varint, written once for each element.
    ASSERT_TRUE(sizes.ParseFromString(bytesOf({0x60, 7, 0x60, 9})));
    ASSERT_EQ(sizes.size_size(), 2);
    EXPECT_EQ(sizes.size(1), 9);
}

TEST(MeetingMessages, RequiredFieldsAndUndeclaredEnumValues)
{
    // LoginMessageResult: session_id is required.
    rpc::LoginMessageResult login;
    // Holds only field 2. Without the required field 1 the parse returns false, even though the
    // bytes themselves are well formed.
    EXPECT_FALSE(login.ParseFromString(bytesOf({0x12, 0x01, 'c'})));
    // Adds field 4 with the value 7, which the enum does not declare. This does not fail the
    // parse.
    ASSERT_TRUE(login.ParseFromString(bytesOf({0x0a, 0x01, 's', 0x20, 7})));
    // The undeclared value goes to the unknown fields, so the enum counts as unset and its getter
    // returns the default Ok. Code that must tell the two apart has to ask has_result_type().
    EXPECT_FALSE(login.has_result_type());
    EXPECT_EQ(login.result_type(), rpc::LoginMessageResult::Ok);
    EXPECT_FALSE(login.GetReflection()->GetUnknownFields(login).empty());
    EXPECT_EQ(login.SerializeAsString(), bytesOf({0x0a, 0x01, 's', 0x20, 7})) << "kept and written again";

    // A participant entry without its required type fails the whole reply.
    EXPECT_FALSE(rpc::PullChangesMessageResult().ParseFromString(bytesOf({0x08, 0x01, 0x12, 0x00})));

    // canvas_object_type 13 is not a declared value.
    rpc::PullChangesMessageResult pull;
    // 0x22 opens field 4 with two bytes of content, and 0x38 is field 7 as a varint holding 13.
    ASSERT_TRUE(pull.ParseFromString(bytesOf({0x08, 0x01, 0x22, 0x02, 0x38, 13})));
    // The object itself stays in the list and only its type is missing, so a receiver has to cope
    // with objects without a type.
    ASSERT_EQ(pull.canvas_object_message_size(), 1);
    EXPECT_FALSE(pull.canvas_object_message(0).has_canvas_object_type());
}

// --- base64 -----------------------------------------------------------------------

TEST(MeetingBase64, EncodesAndDecodesTheStandardVectors)
{
    // The lengths 0 to 6 cover each remainder modulo 3 and so both kinds of padding. The last
    // entry splits into the six-bit values 62, 63, 62, 63, which reach the two characters that are
    // neither letters nor digits.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {bytesOf({0xfb, 0xff, 0xbf}), "+/+/"},
    };
    for (const auto &[plain, coded] : cases) {
        EXPECT_EQ(encodeBase64(reinterpret_cast<const unsigned char *>(plain.data()), plain.size()), coded);
        EXPECT_EQ(decodeBase64(coded), plain) << coded;
    }
    // Each byte value once, zero and the values above 127 included. 256 leaves a remainder of 1
    // when divided by 3, so the padded ending is covered too.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(decodeBase64(encodeBase64(reinterpret_cast<const unsigned char *>(all.data()), all.size())),
              all);
}

// The decoder reports no error; it returns the bytes complete so far. "Zm9vY" holds 30 bits, which
// make three bytes, and the 6 left over are dropped. Damage therefore has to be noticed by whoever
// parses the result.
TEST(MeetingBase64, DecodingStopsAtTheFirstForeignCharacter)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9vYmFy\n", "foobar"}, // a trailing line break changes nothing
        {"Zm9v YmFy", "foo"}, // a blank ends the text
        {"Zm8=Zm9v", "fo"}, // so does the first "="
        {"Zm9vY", "foo"}, // a single trailing character gives nothing
        {"Zm9vYm", "foob"}, // two give one byte
        {"<html>", ""}, // not base64 at all
        {"", ""},
        {std::string("Zm\0v", 4), "f"}, // a zero byte is foreign too
    };
    for (const auto &[coded, plain] : cases)
        EXPECT_EQ(decodeBase64(coded), plain) << coded;
}

// --- request builder ---------------------------------------------------------------

class PBFormatterTest : public ::testing::Test
{
protected:
    // Three different letters, so an ID that lands in the wrong field shows in the comparison.
    void SetUp() override
    {
        f.setSessionId("S");
        f.setClientId("C");
        f.setDocumentId("D");
    }
    PBFormatter f;
};

// The cases share one formatter and run in order, so a field left behind by an earlier request
// would appear as a difference in a later one.
TEST_F(PBFormatterTest, EachBuilderFillsExactlyItsFields)
{
    struct Case
    {
        const char *name;
        std::function<std::string(PBFormatter &)> build;
        // The complete request in protobuf text format. Fields that the builder has to leave out
        // are simply not listed.
        const char *expected;
    };
    // For builders whose request is fetched from the buffer afterwards. The stroke and shape cases
    // return the text of penSerialize() or shapeSerialize() directly.
    auto done = [](PBFormatter &p) { return p.getBuffer(); };
    const Case cases[] = {
        {"login carries no session",
         [&](PBFormatter &p) {
             // SetUp() has already set the session "S", so its absence from the expected wrapper
             // is the builder's doing. The empty pwh is still written.
             p.login("1", "Linux 0.8.0 (2502)", "ann", "pw", "", "asn:x");
             return done(p);
         },
         R"(type: kLoginMessage login_message { user: "ann" password: "pw" pwh: "" api: "1"
            info: "Linux 0.8.0 (2502) [4]" duuid: "asn:x" })"},
        {"logout",
         [&](PBFormatter &p) {
             p.logout();
             return done(p);
         },
         R"(type: kLogoutMessage session_id: "S")"},
        {"create document",
         [&](PBFormatter &p) {
             // The document ID "D" is set but not sent, because a new document gets its ID from
             // the server's reply.
             p.createDocument("Untitled");
             return done(p);
         },
         R"(type: kDocumentMessage session_id: "S"
            document_message { client_id: "C" name: "Untitled" document_message_type: kAdd })"},
        {"share",
         [&](PBFormatter &p) {
             p.shareDocument();
             return done(p);
         },
         R"(type: kDocumentMessage session_id: "S"
            document_message { client_id: "C" document_id: "D" document_message_type: kShare })"},
        {"unshare",
         [&](PBFormatter &p) {
             p.unshareDocument();
             return done(p);
         },
         R"(type: kDocumentMessage session_id: "S"
            document_message { client_id: "C" document_id: "D" document_message_type: kUnshare })"},
        {"delete document",
         [&](PBFormatter &p) {
             p.deleteDocument();
             return done(p);
         },
         R"(type: kDocumentMessage session_id: "S"
            document_message { client_id: "C" document_id: "D" document_message_type: kDelete })"},
        {"annotation off",
         [&](PBFormatter &p) {
             p.setParticipantAnnotation(false);
             return done(p);
         },
         R"(type: kDocumentMessage session_id: "S" document_message { client_id: "C" document_id: "D"
            document_message_type: kNoParticipantAnnotation })"},
        {"page sync on",
         [&](PBFormatter &p) {
             p.setParticipantPageSync(true);
             return done(p);
         },
         R"(type: kDocumentMessage session_id: "S"
            document_message { client_id: "C" document_id: "D" document_message_type: kPageSync })"},
        {"page add",
         [&](PBFormatter &p) {
             // Action 0 sends index and size but not the "P" passed in, since the server assigns
             // the ID of a new page.
             p.page(0, "P", 2, 0, 800, 600);
             return done(p);
         },
         R"(type: kPageMessage session_id: "S" page_message { client_id: "C" document_id: "D"
            page_message_type: kAdd width: 800 height: 600 page_idx: 2 })"},
        {"page set current",
         [&](PBFormatter &p) {
             // Action 3 is the reverse: the page ID is sent, while index and size are dropped.
             p.page(3, "P", 2, 0, 800, 600);
             return done(p);
         },
         R"(type: kPageMessage session_id: "S" page_message { client_id: "C" document_id: "D"
            page_id: "P" page_message_type: kSetCurrent })"},
        {"page unknown action",
         [&](PBFormatter &p) {
             // An action outside the known ones is not rejected. The request goes out without a
             // page_message_type.
             p.page(7, "P", 2, 0, 800, 600);
             return done(p);
         },
         R"(type: kPageMessage session_id: "S" page_message { client_id: "C" document_id: "D" page_id: "P" })"},
        {"poll",
         [&](PBFormatter &p) {
             // Larger than 32 bits can hold, so a narrowing of the time anywhere on the way would
             // show.
             p.isDataPending(1234567890123LL);
             return done(p);
         },
         R"(type: kPullChangesMessage session_id: "S"
            pull_changes_message { last_sync_time: 1234567890123 document_id: "D" })"},
        {"delete object",
         [&](PBFormatter &p) {
             p.deleteObject("U", "P");
             return done(p);
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" uuid: "U"
            document_id: "D" page_id: "P" canvas_object_message_type: kDelete })"},
        {"stroke of two points, new",
         [&](PBFormatter &p) {
             // After the position come colour, z and thickness. The 0.04 below becomes "0.0",
             // because coordinates are written with one decimal.
             p.penDown(12, -3.5, "#ff0000", 2.0, 3);
             p.penUp(0.04, 7);
             // The first 0 selects kStroke, 17 goes to pre_uuid, and the closing true gives kAdd.
             return p.penSerialize(0, "", 17, "P", true);
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 17
            uuid: "" document_id: "D" page_id: "P" canvas_object_message_type: kAdd canvas_object_type: kStroke
            z: 2 color: "#ff0000" pts: ["12.0", "-3.5", "0.0", "7.0"] thickness: 3 })"},
        {"highlighter change",
         [&](PBFormatter &p) {
             // A null colour leaves the field out instead of sending an empty text.
             p.penDown(1, 2, nullptr, 1.0, 9);
             p.penUp(3, 4);
             // Type 5 selects kHighlighter, and false turns the message into kChange.
             return p.penSerialize(5, "U", 4, "P", false);
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 4
            uuid: "U" document_id: "D" page_id: "P" canvas_object_message_type: kChange
            canvas_object_type: kHighlighter z: 1 pts: ["1.0", "2.0", "3.0", "4.0"] thickness: 9 })"},
        {"rectangle, rotation 0 left out",
         [&](PBFormatter &p) {
             // The first argument is the action and the second the shape type, here 0 for kAdd and
             // 5 for kFillRect. The last three are z, rotation and thickness; a rotation of
             // exactly 0 is not written.
             p.rect(0, 5, 10.5, 20, 30, 40, "#00ff00", 3, 0.0, 2);
             return p.shapeSerialize("", 8, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 8
            uuid: "" document_id: "D" page_id: "P" canvas_object_message_type: kAdd canvas_object_type: kFillRect
            location: [10.5, 20] z: 3 color: "#00ff00" size: [30, 40] thickness: 2 })"},
        {"rectangle of type 10 and action 1",
         [&](PBFormatter &p) {
             // Neither action 1 nor type 10 has a counterpart here, so both type fields stay unset
             // while the geometry is still sent. The rotation of 45 is written because it is not
             // 0.
             p.rect(1, 10, 1, 2, 3, 4, nullptr, 1, 45, 1);
             return p.shapeSerialize("U", 8, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 8
            uuid: "U" document_id: "D" page_id: "P" location: [1, 2] z: 1 size: [3, 4] thickness: 1
            rotation: 45 })"},
        {"line of type 3 has no type",
         [&](PBFormatter &p) {
             // Action 2 gives kChange, and the unmapped type 3 leaves only canvas_object_type out.
             p.line(2, 3, 1, 2, 3, 4, "#000000", 1, 2);
             return p.shapeSerialize("U", 1, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 1
            uuid: "U" document_id: "D" page_id: "P" canvas_object_message_type: kChange z: 1 color: "#000000"
            pts: ["1.0", "2.0", "3.0", "4.0"] thickness: 2 })"},
        {"arrow",
         [&](PBFormatter &p) {
             // A line sends its two ends as four texts in pts, where a rectangle uses the numeric
             // location and size.
             p.line(0, 12, -1, 0, 5, 5, nullptr, 1, 2);
             return p.shapeSerialize("", 1, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 1
            uuid: "" document_id: "D" page_id: "P" canvas_object_message_type: kAdd canvas_object_type: kArrowBoth
            z: 1 pts: ["-1.0", "0.0", "5.0", "5.0"] thickness: 2 })"},
        {"new image",
         [&](PBFormatter &p) {
             // Unlike a rectangle, an image writes its rotation even when it is 0. The explicit
             // length of 6 keeps the zero byte and the "x" behind it in the picture.
             p.image(1, 2, 30, 40, 5, 0, 1.5, std::string("\x89PNG\0x", 6), "png", true);
             return p.shapeSerialize("", 3, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 3
            uuid: "" document_id: "D" page_id: "P" canvas_object_message_type: kAdd canvas_object_type: kImage
            location: [1, 2] z: 5 size: [30, 40] rotation: 0 scale: 1.5 image_type: "png"
            byte_array: "\x89PNG\0x" })"},
        {"changed image has no picture",
         [&](PBFormatter &p) {
             // The closing false means a change: the bytes and the image type are passed in but
             // must not be sent again.
             p.image(1, 2, 30, 40, 5, 0, 1, "bytes", "png", false);
             return p.shapeSerialize("U", 3, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 3
            uuid: "U" document_id: "D" page_id: "P" canvas_object_message_type: kChange
            canvas_object_type: kImage location: [1, 2] z: 5 size: [30, 40] rotation: 0 scale: 1 })"},
        {"text box",
         [&](PBFormatter &p) {
             // The first colour is the text's and the second the border's. The border is null
             // here, so border_color is left out.
             p.text(0, "<p>hi</p>", 4, 5, 100, 50, "#111111", nullptr, 7);
             return p.shapeSerialize("", 2, "P");
         },
         R"(type: kCanvasObjectMessage session_id: "S" canvas_object_message { client_id: "C" pre_uuid: 2
            uuid: "" document_id: "D" page_id: "P" canvas_object_message_type: kAdd canvas_object_type: kText
            location: [4, 5] z: 7 color: "#111111" size: [100, 50] html: "<p>hi</p>" })"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.build(f);
        // The returned text is also what the buffer holds afterwards.
        EXPECT_EQ(text, f.getBuffer());
        const rpc::MessageWrapper built = decodeRequest(text);
        std::string report;
        MessageDifferencer diff;
        // Has to be set before Compare(), which fills the report as it goes.
        diff.ReportDifferencesToString(&report);
        // Compare() also tells a field that is unset from one set to its default, so an expected
        // uuid: "" fails if the builder leaves the field out.
        EXPECT_TRUE(diff.Compare(fromText(c.expected), built)) << report;
    }
}

// clear() empties only the request buffer; the identifiers stay for the next request.
TEST_F(PBFormatterTest, IdentifiersAreCopiedUpToTheirFirstZeroAndSurviveClear)
{
    // Built with its length so that the zero gets into the string. Only the "se" in front of it
    // may reach the request.
    f.setSessionId(std::string("se\0ss", 5));
    f.clear();
    EXPECT_TRUE(f.getBuffer().empty());
    f.logout();
    EXPECT_EQ(decodeRequest(f.getBuffer()).session_id(), "se");
    PBFormatter fresh;
    fresh.logout();
    const rpc::MessageWrapper w = decodeRequest(fresh.getBuffer());
    EXPECT_TRUE(w.has_session_id()) << "present and empty before any login";
    EXPECT_EQ(w.session_id(), "");
}

// Down, 4998 drags and up make 5000 points. The first, 4000 drags and the last are kept, so 4002
// points give 8004 coordinates. Index 8000 is the x of the 4000th drag, and 8002 is already the x
// of the final point.
TEST_F(PBFormatterTest, LongStrokeKeepsFirstPointFirst4000IntermediatesAndLastPoint)
{
    f.penDown(0, 0, "#000000", 1, 1);
    for (int i = 1; i < 4999; ++i)
        f.penDrag(i, i);
    f.penUp(4999, 4999);
    const rpc::MessageWrapper w = decodeRequest(f.penSerialize(0, "", 1, "P", true));
    const auto &pts = w.canvas_object_message().pts();
    ASSERT_EQ(pts.size(), 8004);
    EXPECT_EQ(pts.Get(0), "0.0");
    EXPECT_EQ(pts.Get(8000), "4000.0");
    EXPECT_EQ(pts.Get(8002), "4999.0");

    // The count starts again with the next stroke.
    f.penDown(0, 0, "#000000", 1, 1);
    f.penDrag(1, 1);
    f.penUp(2, 2);
    EXPECT_EQ(decodeRequest(f.penSerialize(0, "", 1, "P", true)).canvas_object_message().pts_size(), 6);
}

// snprintf follows LC_NUMERIC, which Qt sets from the environment; the
// coordinate texts must not.
TEST_F(PBFormatterTest, CoordinateTextsKeepAFullStopUnderACommaLocale)
{
    const QString folder = testenv::root() + QStringLiteral("/locale");
    QDir().mkpath(folder);
    QProcess localedef;
    // Compiles the comma locale into the test's own folder, so the test does not depend on which
    // locales are installed.
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), folder + QStringLiteral("/de_DE.UTF-8")});
    ASSERT_TRUE(localedef.waitForFinished(120000));
    // Tells the C library where to look for the compiled locale, so it has to come before the
    // setlocale() that asks for it.
    qputenv("LOCPATH", folder.toLocal8Bit());
    // Copied into a string, because the next setlocale() call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "localedef: " << localedef.readAllStandardError().constData();
    char probe[16];
    // Without this check the test would also pass if the locale had no effect.
    std::snprintf(probe, sizeof probe, "%.1f", 12.0);
    EXPECT_STREQ(probe, "12,0") << "the comma locale is in effect";

    // The small values check rounding as well: 0.04 gives "0.0", and -0.04 keeps its sign as
    // "-0.0".
    f.line(0, 2, 12, -3.5, 0.04, -0.04, nullptr, 1, 1);
    const rpc::MessageWrapper w = decodeRequest(f.shapeSerialize("", 1, "P"));
    // Restored before the assertions on the result, since a failing ASSERT leaves the function and
    // would carry the comma locale into later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    const auto &pts = w.canvas_object_message().pts();
    ASSERT_EQ(pts.size(), 4);
    EXPECT_EQ(pts.Get(0), "12.0");
    EXPECT_EQ(pts.Get(1), "-3.5");
    EXPECT_EQ(pts.Get(2), "0.0");
    EXPECT_EQ(pts.Get(3), "-0.0");
}

// Every finite double has a "%.1f" text, however long; none may come out empty.
TEST_F(PBFormatterTest, CoordinateTextsOfVeryLargeNumbersAreWrittenInFull)
{
    // The greatest of these is the largest finite double, with 309 digits before the point. A
    // buffer sized for ordinary coordinates could not hold it.
    for (const double value : {1e62, -1e80, 1.7976931348623157e308, 123456789.25}) {
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        // The expected text is made under the "C" locale to get a full stop, and the earlier
        // locale is back in place before the builder runs.
        std::setlocale(LC_NUMERIC, "C");
        // Room for a sign, 309 digits, the point, one decimal and the closing zero.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", value);
        std::setlocale(LC_NUMERIC, previous.c_str());
        f.line(0, 2, value, 0, 0, 0, nullptr, 1, 1);
        const rpc::MessageWrapper w = decodeRequest(f.shapeSerialize("", 1, "P"));
        ASSERT_EQ(w.canvas_object_message().pts_size(), 4);
        EXPECT_EQ(w.canvas_object_message().pts(0), expected) << value;
    }
}
