#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/Database.h"
#include "history/Event.h"
#include "platform/Services.h"
#include "store/ConfigStore.h"

namespace mx::history {

class EventStore;

// The config.xml setting that names a shared history: a libpq connection string or URI, or a
// service name of the service file. Empty for none.
inline constexpr char kSharedSetting[] = "HistoryDatabase";
// The history file of this computer, in the program's data folder.
inline constexpr char kLocalFile[] = "history.sqlite";

// Where the history is kept.
struct Settings {
    std::string localPath;  // this computer's SQLite file
    std::string shared;     // the shared PostgreSQL database's connection string; empty for none
    std::string sharedProblem;  // why the setting cannot be used; empty when it can
    int busyMs = 3000;          // how long a locked file is waited for
    int connectSeconds = 5;     // how long a server that does not answer is waited for
};

// The settings of the program whose data folder is `dataFolder`, from its config.xml.
Settings SettingsOf(ConfigStore& store, const std::string& dataFolder);

// Whether this build can reach a shared history.
bool SharedHistoryBuilt();

// Where a list of events comes from.
enum class Source {
    Shared,        // the shared history of the plant
    ThisComputer,  // this computer's file: no shared history, or it cannot be reached now
    None,          // no history could be read
};
struct Listing {
    std::vector<Event> events;
    Source source = Source::None;
};

// The history of every actuator: each event goes into this computer's file and, with a shared
// history, to the server, at once or, while it cannot be reached, with a later event, in the
// order they came and once each. Every call opens the databases it needs and closes them before
// it returns; calls from several threads take turns. A problem is told once through the boxes
// (again only after an event went through without one); the operation that made the event goes
// on whatever happens here.
class History {
  public:
    History(Settings settings, Dialogs& dialogs, Translate translate, std::string boxTitle = "");

    // Adds the event (an empty id is made). False when no database could keep it.
    bool add(Event event);
    // Events newest first, without their documents.
    Listing list(const Filter& filter);
    // The event `id` with its document; nothing when it is not found.
    std::optional<Event> get(const std::string& id);

    const Settings& settings() const { return settings_; }

  private:
    struct Opened;
    struct Problems;
    bool sharing() const;
    std::unique_ptr<Opened> openLocal() const;
    std::unique_ptr<Opened> openShared() const;
    // Sends the events waiting in this computer's file, oldest first, through `shared`
    // (connected when it is not yet).
    void deliver(EventStore& local, std::unique_ptr<Opened>& shared, Problems& problems);
    void tell(const Problems& problems);

    Settings settings_;
    Dialogs& dialogs_;
    Translate translate_;
    std::string boxTitle_;
    std::set<std::string> told_;
    std::mutex mutex_;
};

}  // namespace mx::history
