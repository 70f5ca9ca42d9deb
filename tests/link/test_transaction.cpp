#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "link/Transaction.h"
#include "platform/Trace.h"
#include "protocol/Frame.h"
#include "tests/link/ScriptedDevice.h"
#include "tests/support/FakeServices.h"

using namespace mx;
using namespace mx::test;

namespace {

const std::string kAbsent = "MXA/MXB Absent";

// A well-formed reply: the data followed by its CRC, low byte first.
ByteArray Reply(ByteArray data) {
    const uint16_t crc = CalculCrc(data, data.size());
    data.push_back(static_cast<uint8_t>(crc & 0xFF));
    data.push_back(static_cast<uint8_t>(crc >> 8));
    return data;
}

// Keeps the waits in order, so a test can see which step waited.
class RecordingClock : public FakeClock {
  public:
    void sleepMs(int milliseconds) override {
        sleeps.push_back(milliseconds);
        FakeClock::sleepMs(milliseconds);
    }
    std::vector<int> sleeps;
};

class TransactionTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // After every call both handles are back to 0 and nothing stays open.
        EXPECT_EQ(transaction.writingHandle(), 0);
        EXPECT_EQ(transaction.readingHandle(), 0);
        EXPECT_EQ(device.openHandleCount(), 0);
        EXPECT_TRUE(device.misuse.empty()) << device.misuse.front();
    }

    bool Send(const ByteArray& command, int replyLength, bool show = true) {
        return transaction.EnvoieCommande(7, command, 16, reply, replyLength, kAbsent, show, "");
    }

    ScriptedDevice device;
    FakeServices fakes;
    RecordingClock clock;
    Services services{fakes.dialogs, clock, fakes.locale, fakes.names};
    LinkFlags flags;
    Transaction transaction{device, services, flags};
    ByteArray reply{9, 9, 9};
};

TEST_F(TransactionTest, GoodReplyIsReturnedWithItsCrc) {
    const ByteArray expected = Reply({0xFE, 0x2A});
    device.replies = {expected};

    EXPECT_TRUE(Send({0xFE, 32}, 2));

    EXPECT_EQ(reply, expected);
    EXPECT_FALSE(flags.TimeOut);
    EXPECT_FALSE(flags.CrcError);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0].bytes, AssembleFrame({0xFE, 32}));
    // The first handle writes, the second reads N + 2 bytes and is cancelled before closing.
    ASSERT_EQ(device.reads.size(), 1u);
    EXPECT_NE(device.writes[0].handle, device.reads[0].first);
    EXPECT_EQ(device.reads[0].second, 4u);
    EXPECT_EQ(device.cancels, std::vector<intptr_t>{device.reads[0].first});
    EXPECT_EQ(device.openedIds, (std::vector<int32_t>{7, 7}));
    // 10 ms before the write and 10 ms before the read.
    EXPECT_EQ(clock.sleeps, (std::vector<int>{10, 10}));
}

TEST_F(TransactionTest, NoReplyMakesThreeAttemptsAndOneBox) {
    EXPECT_FALSE(Send({0xF2}, 29));

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_FALSE(flags.CrcError);
    EXPECT_EQ(reply, ByteArray(31, 0));
    EXPECT_EQ(device.writes.size(), 3u);
    EXPECT_EQ(device.reads.size(), 3u);
    EXPECT_EQ(device.openedIds.size(), 6u);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    const ShownBox& box = fakes.dialogs.boxes[0];
    EXPECT_EQ(box.text, "MXA/MXB Absent (Time Out)");
    EXPECT_EQ(box.title, "17/05/2024 14:30:05");
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
}

TEST_F(TransactionTest, BoxTitleStartsWithTheTitleArgumentAndFollowsTheLocale) {
    fakes.locale.datePattern = "yyyy-MM-dd";
    fakes.locale.timePattern = "h:mm:ss AP";

    transaction.EnvoieCommande(7, {0xEE}, 16, reply, 1, kAbsent, true, "Autotest");

    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].title, "Autotest, 2024-05-17 2:30:05 PM");
}

TEST_F(TransactionTest, MessagesOffShowNothingAndLeaveTimeOutSet) {
    EXPECT_FALSE(Send({0xF0}, 5, false));

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_EQ(reply, ByteArray(7, 0));
    EXPECT_EQ(device.writes.size(), 3u);
}

TEST_F(TransactionTest, CrcErrorThenGoodReplyReturnsTheSecondReply) {
    ByteArray corrupted = Reply({0xFE, 0x11});
    corrupted[1] ^= 0x01;
    const ByteArray good = Reply({0xFE, 0x22});
    device.replies = {corrupted, good};

    EXPECT_TRUE(Send({0xFE, 1}, 2));

    EXPECT_EQ(reply, good);
    EXPECT_FALSE(flags.TimeOut);
    EXPECT_FALSE(flags.CrcError);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_EQ(device.writes.size(), 2u);
    // The same frame goes out on every attempt.
    EXPECT_EQ(device.writes[0].bytes, device.writes[1].bytes);
}

TEST_F(TransactionTest, CrcErrorOnEveryAttemptIsReportedAsCrcError) {
    ByteArray corrupted = Reply({0xFC, 0, 0});
    corrupted.back() ^= 0x80;
    device.replies = {corrupted, corrupted, corrupted, Reply({0xFC, 0, 0})};

    EXPECT_FALSE(Send({0xFC, 0, 0, 0}, 3));

    EXPECT_TRUE(flags.CrcError);
    EXPECT_FALSE(flags.TimeOut);
    EXPECT_EQ(reply, ByteArray(5, 0));
    EXPECT_EQ(device.replies.size(), 1u);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (CRC error)");
}

TEST_F(TransactionTest, ATimeOutAfterACrcErrorIsReportedAsTimeOut) {
    ByteArray corrupted = Reply({0xFE, 0x11});
    corrupted[0] ^= 0x04;
    device.replies = {corrupted};  // then nothing more

    EXPECT_FALSE(Send({0xFE, 1}, 2));

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_FALSE(flags.CrcError);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (Time Out)");
}

// Two data bytes whose CRC is 0, so that the reply's CRC bytes are zeros.
ByteArray DataWithZeroCrc() {
    for (int value = 0; value < 0x10000; ++value) {
        const ByteArray data{static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
        if (CalculCrc(data, 2) == 0) {
            return data;
        }
    }
    ADD_FAILURE() << "no two-byte sequence with a CRC of 0";
    return {};
}

TEST_F(TransactionTest, ShortReplyIsCheckedWithTheMissingBytesAsZero) {
    const ByteArray data = DataWithZeroCrc();
    const ByteArray truncated = Reply({0xFE, 0x33});
    device.replies = {data, ByteArray(truncated.begin(), truncated.begin() + 3), data};

    // Only the two data bytes arrive; the missing CRC bytes would have been 0, so it passes.
    EXPECT_TRUE(Send({0xFE, 1}, 2));
    EXPECT_EQ(reply, (ByteArray{data[0], data[1], 0, 0}));

    // The last CRC byte is missing and was not 0: a CRC error, then the retry succeeds.
    EXPECT_TRUE(Send({0xFE, 1}, 2));
    EXPECT_EQ(device.reads.size(), 3u);
}

TEST_F(TransactionTest, FailedWritesStillReadTheReply) {
    device.failWrites = 3;
    const ByteArray answer = Reply({0x04});
    device.replies = {answer};

    EXPECT_TRUE(Send({0x04, 0}, 1));

    // Three write attempts in a row, then the read of the same attempt.
    EXPECT_EQ(device.writes.size(), 3u);
    EXPECT_EQ(device.reads.size(), 1u);
    EXPECT_EQ(reply, answer);
}

TEST_F(TransactionTest, WriteStopsRetryingAtTheFirstSuccess) {
    device.failWrites = 1;
    device.replies = {Reply({0x04})};

    EXPECT_TRUE(Send({0x04, 0}, 1));
    EXPECT_EQ(device.writes.size(), 2u);
}

TEST_F(TransactionTest, FailedOpenEndsAsTimeOutWithoutTouchingTheBadHandle) {
    device.failOpens = 100;
    device.replies = {Reply({0x01})};

    EXPECT_FALSE(Send({0x01, 1}, 1));

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_EQ(device.openedIds.size(), 6u);
    EXPECT_TRUE(device.writes.empty());
    EXPECT_TRUE(device.reads.empty());
    EXPECT_TRUE(device.closes.empty());
    EXPECT_EQ(fakes.dialogs.boxes.size(), 1u);
}

TEST_F(TransactionTest, OneFailedOpenOfTwoClosesTheOtherHandle) {
    device.failOpens = 1;  // the writing handle of the first attempt
    device.replies = {Reply({0x01})};

    EXPECT_FALSE(transaction.OuvreUsb(7));
    EXPECT_EQ(transaction.writingHandle(), -1);
    EXPECT_NE(transaction.readingHandle(), 0);
    transaction.FermeUsb();
    EXPECT_EQ(device.closes.size(), 1u);

    EXPECT_TRUE(transaction.OuvreUsb(7));
    transaction.FermeUsb();
}

TEST_F(TransactionTest, FrameIsCutToSixteenBytesWithItsCrc) {
    ByteArray mesures(29, 0);
    mesures[0] = 0xF2;
    mesures[14] = 0xAA;
    mesures[20] = 0xBB;
    device.replies = {};

    Send(mesures, 29, false);

    ASSERT_FALSE(device.writes.empty());
    const ByteArray& sent = device.writes[0].bytes;
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent, AssembleFrame({0xF2}));
}

TEST_F(TransactionTest, OtherWriteLengthsAreSentUnchangedWithoutCrc) {
    device.replies = {Reply({0x05})};

    transaction.EnvoieCommande(7, {0x05, 1, 2}, 6, reply, 1, kAbsent, true, "");

    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0].bytes, (ByteArray{0x05, 1, 2, 0, 0, 0}));
}

TEST_F(TransactionTest, ReadIsSkippedWhileTimeOutIsSet) {
    device.replies = {Reply({0xFE, 1})};
    EXPECT_TRUE(transaction.OuvreUsb(7));
    flags.TimeOut = true;

    EXPECT_EQ(transaction.LitReponse(2), ByteArray(4, 0));
    EXPECT_EQ(transaction.LitReponseBrute(5), ByteArray(5, 0));
    EXPECT_TRUE(device.reads.empty());
    transaction.FermeUsb();
}

TEST_F(TransactionTest, NoReplyClosesBothHandlesAtOnce) {
    EXPECT_TRUE(transaction.OuvreUsb(7));

    EXPECT_EQ(transaction.LitReponse(1), ByteArray(3, 0));

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_EQ(transaction.writingHandle(), 0);
    EXPECT_EQ(transaction.readingHandle(), 0);
    EXPECT_EQ(device.closes.size(), 2u);
    EXPECT_TRUE(device.cancels.empty());
}

TEST_F(TransactionTest, LegacyIdentityIsOneRawExchange) {
    const ByteArray identity{0xF0, 2, 23, 65, 0};
    device.replies = {identity};

    EXPECT_EQ(transaction.LitIdentiteAncienne(7), identity);

    EXPECT_FALSE(flags.TimeOut);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0].bytes, LegacyIdentityFrame());
    ASSERT_EQ(device.reads.size(), 1u);
    EXPECT_EQ(device.reads[0].second, 5u);
    EXPECT_EQ(clock.sleeps, std::vector<int>{10});
}

TEST_F(TransactionTest, LegacyIdentityWithoutReplyIsOneSilentTimeOut) {
    flags.CrcError = true;  // left as it was by the raw read

    EXPECT_EQ(transaction.LitIdentiteAncienne(7), ByteArray(5, 0));

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_TRUE(flags.CrcError);
    EXPECT_EQ(device.writes.size(), 1u);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(TransactionTest, RawWriteOfMissingElementsSendsNothing) {
    EXPECT_TRUE(transaction.OuvreUsb(7));
    transaction.EcritTrameBrute({0xF0, 0}, 12);
    EXPECT_TRUE(device.writes.empty());
    transaction.EcritTrameBrute({0xF0, 0}, 2);
    EXPECT_EQ(device.writes.size(), 1u);
    transaction.FermeUsb();
}

// Captures what is written to standard error while it lives.
class CapturedStandardError {
  public:
    CapturedStandardError() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CapturedStandardError() { std::cerr.rdbuf(previous_); }
    std::string text() const { return text_.str(); }

  private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

// The lines of a trace without their time stamps ("trace DATE TIME " is cut).
std::vector<std::string> Untimed(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.rfind("trace ", 0), 0u) << line;
        lines.push_back(line.substr(line.find(" device ") + 1));
    }
    return lines;
}

// The bytes as the trace writes them: two hexadecimal digits each, a blank before each.
std::string HexBytes(const ByteArray& bytes) {
    std::string text;
    char digits[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, " %02X", byte);
        text += digits;
    }
    return text;
}

TEST_F(TransactionTest, TheTraceShowsEveryFrameAndEveryReadWithTheDevice) {
    device.replies = {Reply({0xFE, 0x2A})};
    CapturedStandardError captured;
    trace::Enable();
    ASSERT_TRUE(Send({0xFE, 32}, 2));
    EXPECT_FALSE(Send({0xF0}, 5, false));
    const std::string silent = "device 7 >" + HexBytes(AssembleFrame({0xF0}));
    EXPECT_EQ(
        Untimed(captured.text()),
        (std::vector<std::string>{"device 7 >" + HexBytes(AssembleFrame({0xFE, 32})),
                                  "device 7 <" + HexBytes(Reply({0xFE, 0x2A})), silent,
                                  "device 7 < -", silent, "device 7 < -", silent, "device 7 < -"}));
}

TEST(TraceLine, TimeDeviceDirectionAndBytes) {
    std::ostringstream out;
    const uint8_t bytes[] = {0x00, 0x0A, 0xFF};
    trace::WriteLine(out, "2026-12-19 14:03:05.123", -5, '<', bytes, 3);
    trace::WriteLine(out, "2026-12-19 14:03:05.124", 33001, '<', bytes, 0);
    EXPECT_EQ(out.str(),
              "trace 2026-12-19 14:03:05.123 device -5 < 00 0A FF\n"
              "trace 2026-12-19 14:03:05.124 device 33001 < -\n");
}

}  // namespace
