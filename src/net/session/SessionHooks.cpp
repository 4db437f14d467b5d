#include "net/session/SessionHooks.h"

namespace GameNet {

SessionHooks& sessionHooks() {
    static SessionHooks table;
    return table;
}

} // namespace GameNet
