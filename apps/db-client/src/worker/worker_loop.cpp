#include "worker/worker_loop.h"

#include <exception>

#include "worker/engine.h"
#include "worker/send_cancel.h"
#include "model/overloaded.h"

namespace dbc {

namespace {

constexpr const char* kNoLiveConnection = "No live connection";

// An exception escaping an engine would end the worker thread and with it the program;
// it becomes the call's error text instead.
template <class Call>
auto guarded(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

// The same for a check that gives a text when something is wrong.
template <class Call>
std::optional<std::string> guarded_text(Call call) {
    try {
        return call();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

struct Worker {
    std::unique_ptr<Engine> engine;  // none until a Connect succeeds
    CancelSlot& cancel_slot;

    // Offers `identity` to the cancel slot for the length of `call`.
    template <class Call>
    auto cancellable(Engine& target, const QueryIdentity& identity, Call call) -> decltype(call()) {
        cancel_slot.store(CancelRecord{cancel_handle(target), identity, engine_socket(target)});
        auto outcome = guarded(call);
        cancel_slot.clear_if(identity);
        return outcome;
    }

    WorkerEvent connect(command::Connect& command) {
        // The old connection stays open while the new one opens; a failure leaves none.
        auto opened = guarded([&] { return open_engine(command.request); });
        if (!opened) {
            engine.reset();
            return event::ConnectFailed{command.request.name, opened.error(), command.request.id};
        }
        auto fresh = std::make_unique<Engine>(std::move(opened).value());
        // The first catalog load can wait on another session's lock: it is cancellable
        // under generation 0, which no statement uses.
        auto catalog = cancellable(*fresh, QueryIdentity{command.request.id, 0}, [&] { return load_catalog(*fresh); });
        // A load that failed for want of a privilege is silent; a server that went away
        // meanwhile leaves no connection to report as connected.
        if (auto lost = guarded_text([&] { return engine_connection_lost(*fresh); })) {
            engine.reset();
            return event::ConnectFailed{command.request.name, std::move(*lost), command.request.id};
        }
        engine = std::move(fresh);  // closes the old connection
        return event::Connected{command.request.name, catalog ? std::move(catalog).value() : Catalog{},
                                command.request.id};
    }

    WorkerEvent run_statement(command::RunStatement& command) {
        if (!engine)
            return event::QueryFinished{fail(kNoLiveConnection), std::nullopt, command.connection_id, command.generation};
        QueryIdentity identity{command.connection_id, command.generation};
        auto outcome = cancellable(*engine, identity, [&] { return execute(*engine, command.sql); });
        std::optional<Catalog> catalog;
        if (outcome && !outcome->returns_rows) {
            // The reload after a schema change can wait on a lock as well; the statement's
            // cancel covers it.
            auto reloaded = cancellable(*engine, identity, [&] { return load_catalog(*engine); });
            if (reloaded) catalog = std::move(reloaded).value();
        }
        return event::QueryFinished{std::move(outcome), std::move(catalog), command.connection_id, command.generation};
    }

    WorkerEvent fetch_page(command::FetchPage& command) {
        auto answer = [&](StatementOutcome outcome) {
            return event::TablePage{std::move(outcome), command.schema, command.table, command.connection_id,
                                    command.offset};
        };
        if (!engine) return answer(fail(kNoLiveConnection));
        auto sql = page_statement(engine_kind(*engine), command.schema, command.table, command.limit, command.offset);
        return answer(guarded([&] { return execute(*engine, sql); }));
    }
};

}  // namespace

void run_worker(std::shared_ptr<Channel<WorkerCommand>> commands, std::shared_ptr<Channel<WorkerEvent>> events,
                std::shared_ptr<CancelSlot> cancel_slot) {
    Worker worker{nullptr, *cancel_slot};
    for (;;) {
        auto command = commands->receive();
        if (!command) break;
        // A cancel still travelling names this connection, not its statement: let it land
        // before anything else runs here.
        worker.cancel_slot.wait_for_cancels(kCancelGrace);
        using Reply = std::optional<WorkerEvent>;
        Reply reply = std::visit(Overloaded{
                                     [&](command::Connect& c) -> Reply { return worker.connect(c); },
                                     [&](command::RunStatement& c) -> Reply { return worker.run_statement(c); },
                                     [&](command::FetchPage& c) -> Reply { return worker.fetch_page(c); },
                                     [](command::Shutdown&) -> Reply { return std::nullopt; },
                                 },
                                 *command);
        if (!reply || !events->send(std::move(*reply))) break;
    }
    // Senders learn that nobody listens any more; a blocked drain wakes up.
    commands->close();
    worker.engine.reset();
    events->close();
}

}  // namespace dbc
