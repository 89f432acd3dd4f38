#include "worker/worker_loop.h"

#include <exception>

#include "worker/engine.h"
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

struct Worker {
    std::unique_ptr<Engine> engine;  // none until a Connect succeeds
    CancelSlot& cancel_slot;

    WorkerEvent connect(command::Connect& command) {
        // The old connection stays open while the new one opens; a failure leaves none.
        auto opened = guarded([&] { return open_engine(command.request); });
        if (!opened) {
            engine.reset();
            return event::ConnectFailed{command.request.name, opened.error(), command.request.id};
        }
        auto fresh = std::make_unique<Engine>(std::move(opened).value());
        auto catalog = guarded([&] { return load_catalog(*fresh); });
        engine = std::move(fresh);  // closes the old connection
        return event::Connected{command.request.name, catalog ? std::move(catalog).value() : Catalog{},
                                command.request.id};
    }

    WorkerEvent run_statement(command::RunStatement& command) {
        if (!engine)
            return event::QueryFinished{fail(kNoLiveConnection), std::nullopt, command.connection_id, command.generation};
        QueryIdentity identity{command.connection_id, command.generation};
        cancel_slot.store(CancelRecord{cancel_handle(*engine), identity});
        auto outcome = guarded([&] { return execute(*engine, command.sql); });
        cancel_slot.clear_if(identity);
        std::optional<Catalog> catalog;
        if (outcome && !outcome->returns_rows) {
            auto reloaded = guarded([&] { return load_catalog(*engine); });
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
