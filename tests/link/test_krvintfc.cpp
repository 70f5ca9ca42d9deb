#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "link/KrvintfcLibrary.h"
#include "link/Transaction.h"
#include "protocol/Commands.h"
#include "tests/support/FakeServices.h"

using namespace mx;
using namespace mx::test;

namespace {

const std::string kAbsent = "MXA/MXB Absent";

class KrvintfcTest : public ::testing::Test {
  protected:
    void TearDown() override { ::unsetenv("KRVINTFC_LIBRARY"); }

    static void Use(const char* library) { ::setenv("KRVINTFC_LIBRARY", library, 1); }

    bool Send(KrvintfcLibrary& library, int32_t id, const Command& command, ByteArray& reply) {
        Transaction transaction(library, fakes.services, flags);
        const bool answered = transaction.EnvoieCommande(id, command.bytes, 16, reply,
                                                         command.replyLength, kAbsent, true, "");
        EXPECT_EQ(transaction.writingHandle(), 0);
        EXPECT_EQ(transaction.readingHandle(), 0);
        return answered;
    }

    FakeServices fakes;
    LinkFlags flags;
    HandleTimeouts fast{100, 50, 100};
};

TEST_F(KrvintfcTest, LocationComesFromTheEnvironmentThenTheProgramFolder) {
    Use("/somewhere/else/libKRVINTFC.so");
    EXPECT_EQ(KrvintfcLocation(), "/somewhere/else/libKRVINTFC.so");
    ::unsetenv("KRVINTFC_LIBRARY");
    // The answering stand-in is built beside this test program.
    EXPECT_EQ(KrvintfcLocation(), ANSWERING_LIBRARY);
}

TEST_F(KrvintfcTest, ExchangesRunOverTheLibrarysDescriptors) {
    KrvintfcLibrary library(fakes.dialogs, fast);  // found in the program's folder
    ASSERT_EQ(library.deviceCount(), 2);
    const int32_t id = library.uniqueId(1);
    EXPECT_EQ(id, 1001);

    ByteArray reply;
    EXPECT_TRUE(Send(library, id, *commands::LitEEprom(32), reply));
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(reply[0], 0xFE);
    EXPECT_EQ(reply[1], 32);

    EXPECT_TRUE(Send(library, id, commands::Identite(), reply));
    EXPECT_EQ(ByteArray(reply.begin(), reply.begin() + 5), (ByteArray{0xF0, 2, 23, 75, 0}));

    EXPECT_TRUE(Send(library, id, commands::Mesures(), reply));
    EXPECT_EQ(reply.size(), 31u);
    EXPECT_EQ(reply[0], 0xF2);
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(KrvintfcTest, UnknownDeviceEndsAsTimeOut) {
    KrvintfcLibrary library(fakes.dialogs, fast);
    ByteArray reply;
    EXPECT_FALSE(Send(library, 5, commands::Identite(), reply));
    EXPECT_TRUE(flags.TimeOut);
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs.boxes[0].text, "MXA/MXB Absent (Time Out)");
}

TEST_F(KrvintfcTest, LibraryThatNeverAnswersEndsAsTimeOutWithoutHanging) {
    Use(SILENT_LIBRARY);
    KrvintfcLibrary library(fakes.dialogs, fast);
    ASSERT_TRUE(library.available());

    const auto start = std::chrono::steady_clock::now();
    ByteArray reply{1, 2, 3};
    EXPECT_FALSE(Send(library, 1000, *commands::LitEEprom(1), reply));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE(flags.TimeOut);
    EXPECT_EQ(reply, ByteArray(4, 0));
    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    // Three attempts, each bounded by the reply wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * fast.replyMs));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(KrvintfcTest, LibraryWithoutAFunctionIsReportedOnceAndReachesNothing) {
    Use(INCOMPLETE_LIBRARY);
    KrvintfcLibrary library(fakes.dialogs, fast);

    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.open(1000), -1);
    EXPECT_EQ(library.open(1000), -1);
    ByteArray reply;
    EXPECT_FALSE(Send(library, 1000, commands::Identite(), reply));

    ASSERT_EQ(fakes.dialogs.boxes.size(), 2u);  // the library's, then the exchange's own
    EXPECT_NE(fakes.dialogs.boxes[0].text.find("has no function USB_OpenDevice"),
              std::string::npos);
    EXPECT_EQ(fakes.dialogs.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(fakes.dialogs.boxes[1].text, "MXA/MXB Absent (Time Out)");
}

TEST_F(KrvintfcTest, MissingLibraryFileIsReportedOnce) {
    Use("/nonexistent/libKRVINTFC.so");
    KrvintfcLibrary library(fakes.dialogs, fast);

    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.deviceCount(), 0);
    EXPECT_EQ(library.open(1000), -1);
    EXPECT_FALSE(library.available());

    ASSERT_EQ(fakes.dialogs.boxes.size(), 1u);
    EXPECT_NE(fakes.dialogs.boxes[0].text.find("/nonexistent/libKRVINTFC.so could not be loaded"),
              std::string::npos);
}

}  // namespace
