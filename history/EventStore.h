#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/Database.h"
#include "history/Event.h"

namespace mx::history {

// The version of the tables this program writes and reads.
inline constexpr int kSchemaVersion = 1;

// The history in one database, SQLite or PostgreSQL alike: its tables, checked or made, and the
// events in them. Every change is one transaction.
class EventStore {
  public:
    explicit EventStore(Database& database) : database_(database) {}

    // Makes the tables in a database that has none of them; refuses (Damaged, Newer) one whose
    // tables are not whole or are of a newer schema, changing nothing in it. Must be called
    // first.
    Status open();

    // Adds the event; with `toDeliver`, notes that it waits to be sent to the shared history. An
    // event whose id the database already holds is left as it is there.
    Status add(const Event& event, bool toDeliver);
    // Events newest first, without their documents.
    Status list(const Filter& filter, std::vector<Event>& events);
    // The event `id` with its document; nothing when there is none.
    Status get(const std::string& id, std::optional<Event>& event);

    // Events waiting to be sent, oldest first, at most `most`, with their documents.
    struct Waiting {
        int64_t sequence = 0;
        Event event;
    };
    Status waiting(int most, std::vector<Waiting>& events);
    Status delivered(int64_t sequence);

  private:
    Status makeTables();
    Status checkVersion();
    Status inTransaction(const std::function<Status()>& work);
    // Runs a query of the events' columns and one more (the document, or whether there is one),
    // handing each event with its sequence to `take`; Damaged when a row holds no event.
    Status readEvents(const std::string& sql, const std::vector<Value>& parameters,
                      const std::function<void(int64_t, Event&&)>& take);

    Database& database_;
};

}  // namespace mx::history
