#include "history/History.h"

#include <memory>

#include "history/EventStore.h"
#include "history/SqliteDatabase.h"
#include "store/TextCodec.h"
#ifdef ETORQ_HAS_POSTGRESQL
#include "history/PostgresDatabase.h"
#endif

namespace mx::history {

namespace {

// The events sent to the shared history at a time, read from this computer's file.
constexpr int kBatch = 50;

// What went wrong, and what became of the event: fixed texts, the keys of their translations.
constexpr char kSettingUnusable[] = "The setting HistoryDatabase of config.xml cannot be used";
constexpr char kNotRecorded[] = "the event was not recorded";
constexpr char kSharedOnly[] = "the event was kept in the shared history only";
constexpr char kKeptHere[] = "the events are kept on this computer and sent when it is back";
constexpr char kKeptUntil[] = "the events are kept on this computer until it takes them";
constexpr char kSentLater[] = "the events waiting on this computer are sent later";
constexpr char kStaysHere[] = "the history stays on this computer";
constexpr char kListedHere[] = "the events listed are this computer's";
constexpr char kNotListed[] = "no event can be listed";
constexpr char kLookedHere[] = "the event is looked for on this computer";

const char* LocalSubject(Failure failure) {
    switch (failure) {
        case Failure::Busy:
            return "The history database is busy";
        case Failure::Damaged:
            return "The history database is damaged and is left as it is";
        case Failure::Newer:
            return "The history database was written by a newer version of the program and is "
                   "left as it is";
        default:
            return "The history database cannot be used";
    }
}

const char* SharedSubject(Failure failure) {
    switch (failure) {
        case Failure::Unreachable:
            return "The shared history database cannot be reached";
        case Failure::Damaged:
            return "The shared history database is damaged and is left as it is";
        case Failure::Newer:
            return "The shared history database was written by a newer version of the program "
                   "and is left as it is";
        default:
            return "The shared history database cannot be used";
    }
}

}  // namespace

// A database opened and checked for one call.
struct History::Opened {
    std::unique_ptr<Database> database;
    std::unique_ptr<EventStore> store;
    Status status;

    void check() {
        if (database) {
            store = std::make_unique<EventStore>(*database);
            status = store->open();
        }
    }
    bool ok() const { return status.ok(); }
};

// What is told at the end of a call.
struct History::Problems {
    struct Problem {
        std::string subject;
        std::string consequence;
        std::string detail;
    };
    std::vector<Problem> problems;

    void add(std::string subject, std::string consequence, std::string detail) {
        problems.push_back({std::move(subject), std::move(consequence), std::move(detail)});
    }
    void local(const Settings& settings, const Status& status, const char* consequence) {
        add(LocalSubject(status.failure), consequence, settings.localPath + ": " + status.message);
    }
    void shared(const Status& status, const char* consequence) {
        add(SharedSubject(status.failure), consequence, status.message);
    }
    // The shared history did not take the events waiting here.
    void notSent(const Status& status) {
        shared(status, status.failure == Failure::Unreachable ? kKeptHere : kKeptUntil);
    }
};

bool SharedHistoryBuilt() {
#ifdef ETORQ_HAS_POSTGRESQL
    return true;
#else
    return false;
#endif
}

Settings SettingsOf(ConfigStore& store, const std::string& dataFolder) {
    Settings settings;
    settings.localPath = dataFolder + "/" + kLocalFile;
    const std::string setting = store.LitParametre(kSharedSetting).value_or("");
    const std::string text(TrimBlanks(setting));
    if (text.empty()) {
        return settings;
    }
    // A word alone names a service of the service file.
    const bool service =
        text.find('=') == std::string::npos && text.find("://") == std::string::npos;
    settings.shared = service ? "service=" + text : text;
#ifdef ETORQ_HAS_POSTGRESQL
    settings.sharedProblem = ConnectionProblem(settings.shared);
#else
    settings.sharedProblem = "this program is built without PostgreSQL";
#endif
    return settings;
}

History::History(Settings settings, Dialogs& dialogs, Translate translate, std::string boxTitle)
    : settings_(std::move(settings)),
      dialogs_(dialogs),
      translate_(std::move(translate)),
      boxTitle_(std::move(boxTitle)) {}

bool History::sharing() const {
    return SharedHistoryBuilt() && !settings_.shared.empty() && settings_.sharedProblem.empty();
}

std::unique_ptr<History::Opened> History::openLocal() const {
    auto opened = std::make_unique<Opened>();
    opened->database = SqliteDatabase::Open(settings_.localPath, settings_.busyMs, opened->status);
    opened->check();
    return opened;
}

std::unique_ptr<History::Opened> History::openShared() const {
    auto opened = std::make_unique<Opened>();
#ifdef ETORQ_HAS_POSTGRESQL
    opened->database =
        PostgresDatabase::Open(settings_.shared, settings_.connectSeconds, opened->status);
    opened->check();
#else
    opened->status = {Failure::Other, "this program is built without PostgreSQL"};
#endif
    return opened;
}

void History::deliver(EventStore& local, std::unique_ptr<Opened>& shared, Problems& problems) {
    std::vector<EventStore::Waiting> batch;
    int64_t last = 0;
    for (;;) {
        if (const Status read = local.waiting(kBatch, batch); !read.ok()) {
            problems.local(settings_, read, kSentLater);
            return;
        }
        // A batch that does not start after the last one sent would be sent again and again.
        if (batch.empty() || batch.front().sequence <= last) {
            return;
        }
        if (!shared) {
            shared = openShared();
        }
        if (!shared->ok()) {
            problems.notSent(shared->status);
            return;
        }
        for (const EventStore::Waiting& waiting : batch) {
            // Sent again after a lost answer, it is still kept once: the server knows its id.
            if (shared->status = shared->store->add(waiting.event, false); !shared->ok()) {
                problems.notSent(shared->status);
                return;
            }
            if (const Status noted = local.delivered(waiting.sequence); !noted.ok()) {
                problems.local(settings_, noted, kSentLater);
                return;
            }
            last = waiting.sequence;
        }
    }
}

bool History::add(Event event) {
    std::lock_guard lock(mutex_);
    if (event.id.empty()) {
        event.id = NewEventId();
    }
    Problems problems;
    if (!settings_.sharedProblem.empty()) {
        problems.add(kSettingUnusable, kStaysHere, settings_.sharedProblem);
    }
    const std::unique_ptr<Opened> local = openLocal();
    if (local->ok()) {
        local->status = local->store->add(event, sharing());
    }
    bool kept = local->ok();
    if (kept && sharing()) {
        std::unique_ptr<Opened> shared;
        deliver(*local->store, shared, problems);
    } else if (!kept && sharing()) {
        // The shared history takes it alone.
        const std::unique_ptr<Opened> shared = openShared();
        if (shared->ok()) {
            shared->status = shared->store->add(event, false);
        }
        kept = shared->ok();
        problems.local(settings_, local->status, kept ? kSharedOnly : kNotRecorded);
        if (!kept) {
            problems.shared(shared->status, kNotRecorded);
        }
    } else if (!kept) {
        problems.local(settings_, local->status, kNotRecorded);
    }
    tell(problems);
    return kept;
}

Listing History::list(const Filter& filter) {
    std::lock_guard lock(mutex_);
    Problems problems;
    if (!settings_.sharedProblem.empty()) {
        problems.add(kSettingUnusable, kStaysHere, settings_.sharedProblem);
    }
    Listing listing;
    const std::unique_ptr<Opened> local = openLocal();
    if (sharing()) {
        // The events waiting here are sent first, so that the list holds them too.
        std::unique_ptr<Opened> shared;
        Problems delivering;
        if (local->ok()) {
            deliver(*local->store, shared, delivering);
        }
        if (!shared) {
            shared = openShared();
        }
        if (shared->ok()) {
            shared->status = shared->store->list(filter, listing.events);
        }
        if (shared->ok()) {
            problems.problems.insert(problems.problems.end(), delivering.problems.begin(),
                                     delivering.problems.end());
            listing.source = Source::Shared;
            tell(problems);
            return listing;
        }
        // What is told is that the list is this computer's: the events stay waiting here.
        problems.shared(shared->status, kListedHere);
    }
    if (local->ok()) {
        local->status = local->store->list(filter, listing.events);
    }
    if (local->ok()) {
        listing.source = Source::ThisComputer;
    } else {
        listing.events.clear();
        problems.local(settings_, local->status, kNotListed);
    }
    tell(problems);
    return listing;
}

std::optional<Event> History::get(const std::string& id) {
    std::lock_guard lock(mutex_);
    Problems problems;
    std::optional<Event> event;
    if (sharing()) {
        const std::unique_ptr<Opened> shared = openShared();
        if (shared->ok()) {
            shared->status = shared->store->get(id, event);
        }
        if (!shared->ok()) {
            problems.shared(shared->status, kLookedHere);
        }
    }
    if (!event) {
        const std::unique_ptr<Opened> local = openLocal();
        if (local->ok()) {
            local->status = local->store->get(id, event);
        }
        if (!local->ok()) {
            problems.local(settings_, local->status, kNotListed);
        }
    }
    tell(problems);
    return event;
}

void History::tell(const Problems& problems) {
    if (problems.problems.empty()) {
        told_.clear();  // a problem that comes back is told again
        return;
    }
    for (const Problems::Problem& problem : problems.problems) {
        if (!told_.insert(problem.subject + "; " + problem.consequence).second) {
            continue;
        }
        std::string text = translate_(problem.subject) + "; " + translate_(problem.consequence);
        if (!problem.detail.empty()) {
            text += ": " + problem.detail;
        }
        dialogs_.showMessage(text, boxTitle_, BoxButtons::Ok, BoxIcon::Warning);
    }
}

}  // namespace mx::history
