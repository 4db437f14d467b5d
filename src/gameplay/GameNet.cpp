#include "gameplay/GameNet.h"

namespace GameNet {

Hooks& hooks() {
    static Hooks table;
    return table;
}

} // namespace GameNet
