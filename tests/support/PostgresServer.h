#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace mx::test {

// A PostgreSQL server of the test's own: a cluster made by initdb in a temp folder, reached on a
// Unix socket in that folder and on no TCP port. Run by root, the server runs as the user
// postgres (it refuses to run as root).
class PostgresServer {
  public:
    // Makes the cluster; ready() says whether it was made.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool ready() const { return ready_; }
    bool running() const { return server_ > 0; }
    // Starts the server as a child that ends with this program, and waits until it takes
    // connections; false when it does not.
    bool start();
    // Stops it, ending its connections.
    bool stop();

    // The libpq connection string of the database, with `schema` first on the search path.
    std::string connection(const std::string& schema = "") const;
    // The same as the section `name` of a service file.
    std::string serviceSection(const std::string& name, const std::string& schema) const;
    // What initdb and the server wrote.
    std::string log() const;

  private:
    // Runs one of the server's tools and waits for it.
    bool run(const std::string& program, const std::vector<std::string>& arguments);
    // Starts `program` of the server's folder as the server's user, its output in `logPath`.
    pid_t launch(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& logPath, bool endsWithThisProgram);

    TempFolder folder_;
    std::string data_;
    bool ready_ = false;
    pid_t server_ = -1;
};

}  // namespace mx::test
