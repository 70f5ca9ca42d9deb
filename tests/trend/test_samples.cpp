// The ring of samples and the CSV data log, without a window or Qt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Timestamp.h"
#include "tests/support/TempFolder.h"
#include "trend/CsvLog.h"
#include "trend/SampleRing.h"

using namespace mx;
using namespace mx::trend;

namespace {

Sample At(int second, double position) {
    Sample sample;
    sample.time = {{2024, 5, 17, 14, 30, second}, 250, 120};
    sample.deviceId = 17;
    sample[Series::Position] = position;
    return sample;
}

std::vector<double> Positions(const SampleRing& ring) {
    std::vector<double> positions;
    for (size_t i = 0; i < ring.size(); ++i) {
        positions.push_back(*ring.at(i)[Series::Position]);
    }
    return positions;
}

}  // namespace

TEST(SampleRing, KeepsTheNewestSamplesOldestFirstWithinItsCapacity) {
    struct Case {
        size_t capacity;
        int pushes;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {3, 0, {}},        {3, 2, {0, 1}},     {3, 3, {0, 1, 2}},
        {3, 4, {1, 2, 3}}, {3, 10, {7, 8, 9}}, {1, 5, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.pushes);
        SampleRing ring(c.capacity);
        for (int k = 0; k < c.pushes; ++k) {
            ring.push(At(k % 60, k));
        }
        EXPECT_EQ(Positions(ring), c.kept);
        EXPECT_EQ(ring.pushed(), static_cast<uint64_t>(c.pushes));
        EXPECT_EQ(ring.capacity(), c.capacity);
        EXPECT_THROW(ring.at(ring.size()), std::out_of_range);
    }
    EXPECT_THROW(SampleRing(0), std::invalid_argument);
}

TEST(SampleRing, ClearingStartsAgainFromAnEmptyRing) {
    SampleRing ring(2);
    for (int k = 0; k < 5; ++k) {
        ring.push(At(k, k));
    }
    ring.clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.pushed(), 0u);
    ring.push(At(9, 9));
    EXPECT_EQ(Positions(ring), std::vector<double>{9});
}

TEST(CsvLog, TheHeaderNamesEveryColumnWithItsUnit) {
    EXPECT_EQ(CsvLog::Header(),
              "Time (ISO 8601),Actuator id,Serial number,Position (%),Motor current (mA),"
              "Current limit (mA),Supply voltage (V),Override set point (%)\r\n");
}

// Two rows of the same second tell their order by their milliseconds; the offset from UTC says
// which moment the local time is.
TEST(CsvLog, ARowHasTheIsoTimeAndEachValueWithAPointOrNothingWhenItIsMissing) {
    Sample full = At(7, 42.126);
    full.time = {{2024, 1, 2, 3, 4, 5}, 7, 60};
    full.serialNumber = 330127;
    full[Series::MotorCurrent] = 185;
    full[Series::CurrentLimit] = 400;
    full[Series::SupplyVoltage] = 24.0 + 1.0 / 3;
    full[Series::OverrideSetPoint] = 75;
    Sample bare = At(59, 0.005);
    bare.deviceId = -3;
    Sample west = At(0, 100);
    west.time = {{2023, 12, 31, 23, 59, 59}, 999, -(4 * 60 + 30)};
    Sample utc = At(0, 50);
    utc.time.utcOffsetMinutes = 0;
    struct Case {
        Sample sample;
        std::string row;
    };
    const Case cases[] = {
        {full, "2024-01-02T03:04:05.007+01:00,17,330127,42.13,185,400,24.33,75\r\n"},
        {bare, "2024-05-17T14:30:59.250+02:00,-3,,0.01,,,,\r\n"},
        {west, "2023-12-31T23:59:59.999-04:30,17,,100.00,,,,\r\n"},
        {utc, "2024-05-17T14:30:00.250Z,17,,50.00,,,,\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvLog::Row(c.sample), c.row);
        // Read back, a row gives its sample again: the same moment, the values as written.
        const std::string line = c.row.substr(0, c.row.size() - 2);
        const std::optional<Sample> back = CsvLog::ParseRow(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->time, c.sample.time);
        EXPECT_EQ(CsvLog::Row(*back), c.row);
    }
}

TEST(CsvLog, ARowOfAnOlderLogIsTakenInThisComputersTimeAndNoRowIsRefusedAsSuch) {
    // Central Europe, without the zone files.
    test::SetEnvironment("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // Whole seconds without an offset: the local time of this computer, summer or winter.
    const std::optional<Sample> summer = CsvLog::ParseRow("2024-07-01T12:00:00,5,,10.00,,,,");
    const std::optional<Sample> winter = CsvLog::ParseRow("2024-01-01T12:00:00,5,7,10.00,,,,");
    ASSERT_TRUE(summer && winter);
    EXPECT_EQ(summer->time.utcOffsetMinutes, 120);
    EXPECT_EQ(winter->time.utcOffsetMinutes, 60);
    EXPECT_EQ(EpochMilliseconds(winter->time), 1704106800000);  // 11:00 UTC
    EXPECT_EQ(winter->serialNumber, 7);
    test::UnsetEnvironment("TZ");
    tzset();
    for (const char* line : {
             "",
             "2024-05-17T14:30:59.250+02:00,-3,,0.01,,,",    // a field short
             "2024-05-17T14:30:59.250+02:00,-3,,0.01,,,,,",  // one too many
             "2024-05-17T14:30:59.2",                        // cut short by a crash
             "2024-02-30T14:30:59,1,,,,,,",                  // no such day
             "2024-05-17T24:00:00,1,,,,,,",                  // no such hour
             "2024-05-17T14:30:59+2:00,1,,,,,,",             // a malformed offset
             "2024-05-17T14:30:59.,1,,,,,,",                 // a point without digits
             "2024-05-17T14:30:59Z,x,,,,,,",                 // a device id that is no number
             "2024-05-17T14:30:59Z,1,,4O.5,,,,",             // a value that is no number
             "2024-05-17T14:30:59Z,1,,40,5,,,,",             // a decimal comma splits a field
         }) {
        EXPECT_FALSE(CsvLog::ParseRow(line)) << line;
    }
}

TEST(CsvLog, ALogIsReadBackWholeLeavingOutTheLinesThatAreNoRows) {
    test::TempFolder folder;
    const std::string path = folder.file("run.csv");
    CsvLog log;
    ASSERT_EQ(log.start(path), "");
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(log.append(At(k, 10 * k)), "");
    }
    std::string problem;
    std::optional<CsvLog::Contents> read = CsvLog::Read(path, problem);
    ASSERT_TRUE(read) << problem;
    ASSERT_EQ(read->samples.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(CsvLog::Row(read->samples[k]), CsvLog::Row(At(k, 10 * k)));
    }
    EXPECT_EQ(read->linesLeftOut, 0);

    // The last row cut short by a crash, a line of another program: left out and counted.
    test::WriteBytes(path, test::ReadBytes(path) + "what is this\r\n2024-05-17T14:3");
    read = CsvLog::Read(path, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->samples.size(), 5u);
    EXPECT_EQ(read->linesLeftOut, 2);

    // Another file, or none, is refused with its reason.
    test::WriteBytes(path, "a,b,c\r\n1,2,3\r\n");
    EXPECT_FALSE(CsvLog::Read(path, problem));
    EXPECT_EQ(problem.rfind(path + " is not a data log", 0), 0u) << problem;
    EXPECT_FALSE(CsvLog::Read(folder.file("none.csv"), problem));
    EXPECT_NE(problem.find("none.csv"), std::string::npos) << problem;
    EXPECT_FALSE(CsvLog::Read(folder.path().string(), problem));  // a folder
}

TEST(CsvLog, StartReplacesTheFileWithTheHeaderAndEachAppendAddsOneClosedRow) {
    test::TempFolder folder;
    const std::string path = folder.file("run.csv");
    test::WriteBytes(path, "an older file\r\n");
    CsvLog log;
    EXPECT_EQ(log.append(At(1, 1)), "the log is not started");
    ASSERT_EQ(log.start(path), "");
    EXPECT_EQ(test::ReadBytes(path), CsvLog::Header());
    std::string expected = CsvLog::Header();
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(log.append(At(k, 10 * k)), "");
        // Written through at once: what is on disk now holds the row.
        expected += CsvLog::Row(At(k, 10 * k));
        EXPECT_EQ(test::ReadBytes(path), expected);
    }
    EXPECT_EQ(log.rows(), 3);
    log.stop();
    EXPECT_FALSE(log.active());
    EXPECT_NE(log.append(At(3, 30)), "");
}

TEST(CsvLog, AFileThatCannotBeWrittenIsSaidAndNothingIsStarted) {
    test::TempFolder folder;
    CsvLog log;
    const std::string nowhere = folder.file("no-such-folder/run.csv");
    EXPECT_EQ(log.start(nowhere), "cannot create " + nowhere + ": No such file or directory");
    EXPECT_FALSE(log.active());
    EXPECT_NE(log.start(folder.path().string()), "");  // a folder, not a file
    EXPECT_FALSE(log.active());

    // A log whose folder went away tells it at the next row.
    const std::filesystem::path sub = folder.path() / "sub";
    std::filesystem::create_directory(sub);
    ASSERT_EQ(log.start((sub / "run.csv").string()), "");
    std::filesystem::remove_all(sub);
    EXPECT_EQ(log.append(At(0, 1)),
              "cannot open " + (sub / "run.csv").string() + ": No such file or directory");
}

// FIFOs and links are POSIX's (the Windows kinds are tested with the file routines).
#ifndef _WIN32
TEST(CsvLog, OnlyRegularFilesAreLoggedIntoAndALinkLogsIntoItsFile) {
    test::TempFolder folder;
    test::TempFolder elsewhere;
    const std::string fifo = folder.file("fifo.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string target = elsewhere.file("run.csv");
    test::WriteBytes(target, "older rows\r\n");
    std::filesystem::create_symlink(target, folder.file("link.csv"));
    CsvLog log;
    EXPECT_EQ(log.start(fifo), fifo + " is a FIFO, not a regular file");  // at once, unread
    EXPECT_FALSE(log.active());
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // Started on a link, the log writes the file it leads to, header and rows alike.
    ASSERT_EQ(log.start(folder.file("link.csv")), "");
    EXPECT_EQ(log.path(), target);
    ASSERT_EQ(log.append(At(0, 1)), "");
    EXPECT_EQ(test::ReadBytes(target), CsvLog::Header() + CsvLog::Row(At(0, 1)));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.csv")));

    // A row never goes into what took the file's place.
    std::filesystem::remove(target);
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    EXPECT_EQ(log.append(At(1, 2)), target + " is a FIFO, not a regular file");
}
#endif
