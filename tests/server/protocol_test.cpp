// Protocol v1 as a device's frames meet it: every way a frame is refused, with the code a client is told, and the
// messages that are read, field by field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "server/Protocol.h"

namespace {

using namespace LudoServer;

// Hands hand-written frames to `parseClientMessage` and checks the `ParsedMessage` that comes out:
// the error and its reason for a refused frame, the fields for an accepted one. The other
// direction is checked by writing changes, errors and reveals, then parsing that text or reading
// it back. A `RefusalCase` row pairs a frame with the one code it must give, and a single loop
// runs the whole table. The tests share just two constant strings, so they can run in any order.
struct RefusalCase {
    // Names the row in failure messages; nothing is compared with it.
    const char* what;
    // Owns its bytes, because several rows are built by joining strings at run time.
    std::string frame;
    ErrorCode code;
};

// 32 lower-case hex digits, the shape a resume token must have. The case counts: the table refuses
// the same length in upper-case `A`.
const std::string kToken(32, 'a');
// 64 hex digits, two for each of the nonce's 32 bytes.
const std::string kNonce(64, 'b');

// Many rows could be refused on more than one ground, so the expected code also fixes the order of
// the checks. The first frame has 21 + 4096 + 2 = 4119 bytes and an unknown field `x`, yet the
// answer is TOO_LARGE. The deep nesting sits in an unknown field `a`, yet the answer is BAD_JSON.
// Moving a check inside the parser can therefore break rows that seem to have nothing to do with
// it.
TEST(Protocol, EveryRefusalHasItsCode) {
    // Left without its closing brace on purpose: one row appends an extra field and the brace, and
    // the last check of this test appends the brace alone.
    const std::string create = R"({"type":"create","seats":["person","friend","computer","empty"],"takeOff":[6],)"
                               R"("exactFinish":false,"planeStyle":0)";
    // Rows go from the outside in: size, UTF-8, JSON, type, fields, then the setup as a whole.
    // BAD_FIELD means a value is missing, unknown or out of its own range, such as take-off 7.
    // BAD_SETUP means each field reads well but the game makes no sense, such as an empty take-off
    // list or two persons. Limits are tested just past the edge: 9007199254740992 is 2^53 itself,
    // an action id has 65 characters, and a plane is 4 or -1.
    const RefusalCase cases[] = {
        {"a frame over 4 KiB", R"({"type":"leave","x":")" + std::string(4096, 'x') + "\"}", ErrorCode::TOO_LARGE},
        {"a lone continuation byte", "{\"type\":\"leave\x80\"}", ErrorCode::BAD_UTF8},
        {"an overlong slash", "{\"type\":\"\xC0\xAF\"}", ErrorCode::BAD_UTF8},
        {"a UTF-16 surrogate", "{\"type\":\"\xED\xA0\x80\"}", ErrorCode::BAD_UTF8},
        {"beyond U+10FFFF", "{\"type\":\"\xF4\x90\x80\x80\"}", ErrorCode::BAD_UTF8},
        {"a cut sequence at the end", "{\"type\":\"leave\"}\xE2\x82", ErrorCode::BAD_UTF8},
        {"empty", "", ErrorCode::BAD_JSON},
        {"not JSON", "roll", ErrorCode::BAD_JSON},
        {"an array", R"(["roll"])", ErrorCode::BAD_JSON},
        {"a number", "7", ErrorCode::BAD_JSON},
        {"two objects", R"({"type":"leave"}{"type":"leave"})", ErrorCode::BAD_JSON},
        {"a repeated key", R"({"type":"pick","revision":3,"actionId":"a","plane":1,"plane":2})", ErrorCode::BAD_JSON},
        {"nested too deep", R"({"type":"leave","a":[[[1]]]})", ErrorCode::BAD_JSON},
        {"no type", R"({"revision":1})", ErrorCode::BAD_FIELD},
        {"a type that is no string", R"({"type":5})", ErrorCode::BAD_FIELD},
        {"an unknown type", R"({"type":"cheat"})", ErrorCode::UNKNOWN_TYPE},
        {"a type in another case", R"({"type":"Roll"})", ErrorCode::UNKNOWN_TYPE},
        {"an unknown field", R"({"type":"leave","please":true})", ErrorCode::BAD_FIELD},
        {"hello of another version", R"({"type":"hello","version":2})", ErrorCode::VERSION},
        {"hello of version 0", R"({"type":"hello","version":0})", ErrorCode::VERSION},
        {"hello without a version", R"({"type":"hello"})", ErrorCode::BAD_FIELD},
        {"hello with a text version", R"({"type":"hello","version":"1"})", ErrorCode::BAD_FIELD},
        {"roll without a revision", R"({"type":"roll","actionId":"a"})", ErrorCode::BAD_FIELD},
        {"roll with a negative revision", R"({"type":"roll","revision":-1,"actionId":"a"})", ErrorCode::BAD_FIELD},
        {"roll with a float revision", R"({"type":"roll","revision":3.0,"actionId":"a"})", ErrorCode::BAD_FIELD},
        {"roll with a revision past 2^53", R"({"type":"roll","revision":9007199254740992,"actionId":"a"})",
         ErrorCode::BAD_FIELD},
        {"roll with an empty action id", R"({"type":"roll","revision":1,"actionId":""})", ErrorCode::BAD_FIELD},
        {"roll with a spaced action id", R"({"type":"roll","revision":1,"actionId":"a b"})", ErrorCode::BAD_FIELD},
        {"roll with a 65-character action id",
         R"({"type":"roll","revision":1,"actionId":")" + std::string(65, 'a') + "\"}", ErrorCode::BAD_FIELD},
        {"roll with a number for an action id", R"({"type":"roll","revision":1,"actionId":7})", ErrorCode::BAD_FIELD},
        {"roll with a plane", R"({"type":"roll","revision":1,"actionId":"a","plane":0})", ErrorCode::BAD_FIELD},
        {"pick of plane 4", R"({"type":"pick","revision":1,"actionId":"a","plane":4})", ErrorCode::BAD_FIELD},
        {"pick of plane -1", R"({"type":"pick","revision":1,"actionId":"a","plane":-1})", ErrorCode::BAD_FIELD},
        {"pick without a plane", R"({"type":"pick","revision":1,"actionId":"a"})", ErrorCode::BAD_FIELD},
        {"pick of a plane as text", R"({"type":"pick","revision":1,"actionId":"a","plane":"1"})", ErrorCode::BAD_FIELD},
        {"join with a code of five", R"({"type":"join","code":"ABCDE"})", ErrorCode::BAD_FIELD},
        {"join with an O in the code", R"({"type":"join","code":"ABCDEO"})", ErrorCode::BAD_FIELD},
        {"join with a 1 in the code", R"({"type":"join","code":"ABCDE1"})", ErrorCode::BAD_FIELD},
        {"resume with a short token", R"({"type":"resume","token":"abc"})", ErrorCode::BAD_FIELD},
        {"resume with upper-case hex", R"({"type":"resume","token":")" + std::string(32, 'A') + "\"}",
         ErrorCode::BAD_FIELD},
        {"resume since a negative revision",
         R"({"type":"resume","token":")" + std::string(32, 'a') + R"(","since":-1})", ErrorCode::BAD_FIELD},
        {"resume since a revision as text",
         R"({"type":"resume","token":")" + std::string(32, 'a') + R"(","since":"4"})", ErrorCode::BAD_FIELD},
        {"resume since null", R"({"type":"resume","token":")" + std::string(32, 'a') + R"(","since":null})",
         ErrorCode::BAD_FIELD},
        {"nonce of 31 bytes", R"({"type":"nonce","value":")" + std::string(62, 'b') + "\"}", ErrorCode::BAD_FIELD},
        {"nonce not hex", R"({"type":"nonce","value":")" + std::string(64, 'z') + "\"}", ErrorCode::BAD_FIELD},
        {"create with three seats",
         R"({"type":"create","seats":["person","friend","computer"],"takeOff":[6],)"
         R"("exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_FIELD},
        {"create with an unknown seat",
         R"({"type":"create","seats":["person","robot","computer","empty"],)"
         R"("takeOff":[6],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_FIELD},
        {"create with take-off 7",
         R"({"type":"create","seats":["person","friend","computer","empty"],)"
         R"("takeOff":[7],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_FIELD},
        {"create with a repeated take-off",
         R"({"type":"create","seats":["person","friend","computer","empty"],)"
         R"("takeOff":[6,6],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_FIELD},
        {"create with exactFinish 0",
         R"({"type":"create","seats":["person","friend","computer","empty"],)"
         R"("takeOff":[6],"exactFinish":0,"planeStyle":0})",
         ErrorCode::BAD_FIELD},
        {"create with plane style 4",
         R"({"type":"create","seats":["person","friend","computer","empty"],)"
         R"("takeOff":[6],"exactFinish":false,"planeStyle":4})",
         ErrorCode::BAD_FIELD},
        {"create without a plane style",
         R"({"type":"create","seats":["person","friend","computer","empty"],)"
         R"("takeOff":[6],"exactFinish":false})",
         ErrorCode::BAD_FIELD},
        {"create with an extra field", create + R"(,"bots":3})", ErrorCode::BAD_FIELD},
        {"create with no take-off number",
         R"({"type":"create","seats":["person","friend","computer","empty"],)"
         R"("takeOff":[],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_SETUP},
        {"create with two persons",
         R"({"type":"create","seats":["person","person","computer","empty"],)"
         R"("takeOff":[6],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_SETUP},
        {"create with nobody's person",
         R"({"type":"create","seats":["friend","computer","computer","empty"],)"
         R"("takeOff":[6],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_SETUP},
        {"create with one playing seat",
         R"({"type":"create","seats":["person","empty","empty","empty"],)"
         R"("takeOff":[6],"exactFinish":false,"planeStyle":0})",
         ErrorCode::BAD_SETUP},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const RefusalCase& c : cases) {
        const ParsedMessage parsed = parseClientMessage(c.frame);
        EXPECT_EQ(parsed.error, c.code) << c.what << ": " << errorName(parsed.error) << " " << parsed.reason;
        // A refusal must also say why in words; the code alone is not enough.
        EXPECT_FALSE(parsed.reason.empty()) << c.what;
    }
    // The very text that is accepted as a leave in the next test is refused once the second
    // argument is true, so the flag decides here and not the content.
    EXPECT_EQ(parseClientMessage(R"({"type":"leave"})", true).error, ErrorCode::BAD_FRAME);
    // Proves the shared text is valid by itself. Otherwise the extra-field row could be refused
    // for some other mistake in it and still look right.
    EXPECT_TRUE(parseClientMessage(create + "}").ok()) << "the create the table's rows spoil";
}

// Each frame is first asserted to be accepted, because the fields of a refused message would say
// nothing about how they are read.
TEST(Protocol, MessagesAreReadFieldByField) {
    const ParsedMessage create = parseClientMessage(
        R"({"type":"create","seats":["friend","person","computer","empty"],"takeOff":[1,6],"exactFinish":true,)"
        R"("planeStyle":2})");
    ASSERT_TRUE(create.ok()) << create.reason;
    // The take-off list becomes one flag for each number of the die, number n at index n - 1:
    // [1,6] reads as {1, 0, 0, 0, 0, 1}. The person sits in seat 1 here, so the parser must not
    // expect the creator in seat 0.
    EXPECT_EQ(
        create.message.setup,
        (LudoServer::Setup{
            {SeatKind::FRIEND, SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::EMPTY}, {1, 0, 0, 0, 0, 1}, true, 2}));

    // The keys stand in another order, with `type` last, so reading must not depend on their
    // order. The action id holds the marks `-`, `:`, `.` and `_`, which are allowed where a space
    // is not.
    const ParsedMessage pick = parseClientMessage(R"({"actionId":"t-9:x.y_z","plane":3,"revision":41,"type":"pick"})");
    ASSERT_TRUE(pick.ok()) << pick.reason;
    EXPECT_EQ(pick.message.type, MessageType::PICK);
    EXPECT_EQ(pick.message.revision, 41);
    EXPECT_EQ(pick.message.actionId, "t-9:x.y_z");
    // The highest plane there is; the refusal table has 4 as the first one too many.
    EXPECT_EQ(pick.message.plane, 3);

    // The parser turns the code to upper case, so whoever looks a room up has one spelling to deal
    // with. Tokens get no such help: upper-case hex is refused.
    const ParsedMessage join = parseClientMessage(R"({"type":"join","code":"abc234"})");
    ASSERT_TRUE(join.ok()) << join.reason;
    EXPECT_EQ(join.message.code, "ABC234") << "a typed code in lower case is the same code";

    // The bytes differ at the two ends, so the order shows: the first two digits are byte 0 and
    // the last two, `ff`, are byte 31. A nonce of equal bytes would read the same backwards.
    const ParsedMessage nonce = parseClientMessage(R"({"type":"nonce","value":")" + std::string(62, '0') + "ff\"}");
    ASSERT_TRUE(nonce.ok()) << nonce.reason;
    EXPECT_EQ(nonce.message.nonce[31], 0xFF);
    EXPECT_EQ(nonce.message.nonce[0], 0);

    const ParsedMessage resume = parseClientMessage(R"({"type":"resume","token":")" + kToken + "\"}");
    ASSERT_TRUE(resume.ok()) << resume.reason;
    EXPECT_EQ(resume.message.token, kToken);
    // No `since` and a `since` of 0 are different requests and must stay apart. Code that tests
    // the number instead of the optional would merge them.
    EXPECT_FALSE(resume.message.since.has_value());
    const ParsedMessage since = parseClientMessage(R"({"type":"resume","token":")" + kToken + R"(","since":0})");
    ASSERT_TRUE(since.ok()) << since.reason;
    // An empty optional does not equal 0, so this also proves that the field was read.
    EXPECT_EQ(since.message.since, 0);

    // The one version accepted here; the table refuses 0 and 2.
    EXPECT_TRUE(parseClientMessage(R"({"type":"hello","version":1})").ok());
    EXPECT_TRUE(parseClientMessage(" {\"type\" : \"start\"}\n").ok()) << "white space around is JSON";
    EXPECT_TRUE(parseClientMessage("{\"type\":\"leave\"}").ok());
    EXPECT_TRUE(parseClientMessage(R"({"type":"nonce","value":")" + kNonce + "\"}").ok());
}

// Both directions are needed: a round trip alone would pass if writer and reader agreed on a wrong
// name, so two wire names are checked in the written text as well.
TEST(Protocol, AChangeReadsBackAsItWasWritten) {
    Change change;
    change.revision = 12;
    change.actionId = "a1";
    change.seat = 2;
    change.kind = ChangeKind::PICK;
    change.value = 3;
    // The values within an event mostly differ, and the second one ends in a non-zero number, so a
    // field that is dropped or read into its neighbour makes the comparison fail.
    change.events = {{LudoModel::EventKind::STEP, 2, 3, 4, 5, 0}, {LudoModel::EventKind::STACKED, 2, 3, 5, 5, 0x300}};
    change.game = "AQID";
    const nlohmann::json written = nlohmann::json::parse(writeChange(change));
    EXPECT_EQ(written["type"], "change");
    EXPECT_EQ(written["events"][1]["kind"], "STACKED");
    // `changeFromJson` gives an optional; comparing it with a plain change fails for a refused
    // change too.
    EXPECT_EQ(changeFromJson(changeToJson(change)), change);

    // The other shape of a change: no action id is set, and it carries 32 bytes in place of events
    // and a game.
    Change nonce;
    nonce.revision = 3;
    nonce.seat = 1;
    nonce.kind = ChangeKind::NONCE;
    nonce.nonce.fill(0x5A);
    const nlohmann::json nonceJson = changeToJson(nonce);
    EXPECT_TRUE(nonceJson["actionId"].is_null()) << "a change the room made carries no action id";
    // The null action id must read back as the unset one, or the two changes would not be equal.
    EXPECT_EQ(changeFromJson(nonceJson), nonce);

    // One unknown name deep inside an event refuses the whole change. Dropping just that event
    // would leave a device with a change that differs from the one sent.
    nlohmann::json broken = changeToJson(change);
    broken["events"][0]["kind"] = "TELEPORT";
    EXPECT_FALSE(changeFromJson(broken).has_value());
}

TEST(Protocol, ErrorsAndRevealsAreWrittenWithTheirWireNames) {
    // Compared as parsed JSON, so the order of the keys in the text does not matter.
    const nlohmann::json stale = nlohmann::json::parse(writeError(ErrorCode::STALE_REVISION, "changed", 9));
    EXPECT_EQ(stale,
              (nlohmann::json{{"type", "error"}, {"code", "STALE_REVISION"}, {"message", "changed"}, {"revision", 9}}));
    // Relies on the codes being numbered without a gap from 1, with INTERNAL last. A code added
    // after INTERNAL would not be reached by this loop, so put new ones before it.
    for (int code = 1; code <= static_cast<int>(ErrorCode::INTERNAL); ++code) {
        const ErrorCode c = static_cast<ErrorCode>(code);
        EXPECT_EQ(errorFromName(errorName(c)), c) << errorName(c);
    }
    // All bytes start at zero and just the first is set, so the text must begin with `ab`, in
    // lower case, followed by 31 zero bytes as 62 digits.
    Bytes32 seed{};
    seed[0] = 0xAB;
    EXPECT_EQ(nlohmann::json::parse(writeReveal(seed))["seed"], "ab" + std::string(62, '0'));
}

}  // namespace
