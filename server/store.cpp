/*
 * Picks a back end by the address prefix and opens it before returning it; if open() throws, the
 * unique_ptr frees the store and the caller gets none.
 */
#include "store.h"

namespace rundown::server {

const char* stateName(RunState s) {
    switch (s) {
        case RunState::Pending: return "pending";
        case RunState::Ranked: return "ranked";
        case RunState::Refused: return "refused";
    }
    return "pending";
}

std::unique_ptr<Store> openStore(const std::string& where) {
    std::unique_ptr<Store> store;
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) store = makePostgresStore(where);
    else store = makeSqliteStore(where);
    store->open();
    return store;
}

}  // namespace rundown::server
