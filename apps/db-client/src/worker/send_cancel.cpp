#include "worker/send_cancel.h"

#include <pthread.h>

#include <thread>

#include "model/overloaded.h"

namespace dbc {

namespace {

template <class Work>
void spawn_detached(const char* name, Work work) {
    try {
        std::thread([name, work = std::move(work)]() mutable {
            pthread_setname_np(pthread_self(), name);
            work();
        }).detach();
    } catch (const std::system_error&) {
        // No thread, no cancel: the statement keeps running, as when the request fails.
    }
}

// A request that reaches the server before the statement does is ignored there, so it is
// sent again until the statement has ended, for at most the grace time.
template <class Send>
void cancel_until_ended(CancelSlot& slot, const QueryIdentity& identity, Send send) {
    auto deadline = std::chrono::steady_clock::now() + kCancelGrace;
    do {
        send();
    } while (!slot.wait_for_end(identity, kCancelRepeat) && std::chrono::steady_clock::now() < deadline);
}

void watch_for_a_frozen_server(const QueryIdentity& identity, std::shared_ptr<CancelSlot> slot) {
    spawn_detached("db-cancel-watch", [identity, slot = std::move(slot)] {
        if (!slot->wait_for_end(identity, kCancelGrace)) slot->sever_if_running(identity);
    });
}

}  // namespace

void send_cancel(CancelRecord record, std::shared_ptr<CancelSlot> slot) {
    std::visit(Overloaded{
                   [](std::shared_ptr<SqliteInterrupt>& lite) {
                       if (lite) interrupt_sqlite(*lite);
                   },
                   [&](PgCancelHandle& pg) {
                       spawn_detached("db-pg-cancel", [pg = std::move(pg), identity = record.identity, slot,
                                                       under_way = slot->begin_cancel()] {
                           cancel_until_ended(*slot, identity, [&] { send_postgres_cancel(pg); });
                       });
                       watch_for_a_frozen_server(record.identity, slot);
                   },
                   [&](MysqlCancelHandle& my) {
                       spawn_detached("db-mysql-cancel", [my = std::move(my), identity = record.identity, slot,
                                                          under_way = slot->begin_cancel()] {
                           cancel_until_ended(*slot, identity, [&] { send_mysql_kill(my); });
                       });
                       watch_for_a_frozen_server(record.identity, slot);
                   },
               },
               record.handle);
}

}  // namespace dbc
