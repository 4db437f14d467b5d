// The app's automated car demonstration: fighter 0 gets into the nearest car, drives straight on, then with
// steering and nitro, gets out and sets the car burning, and finally blows it up. Each stage returns its log line.

#include "game/match/Match.h"

#include <glm/geometric.hpp>

#include <cstdio>

namespace tavrok {

std::string carDemoStep(Match& match, int stage)
{
    char line[256];
    if (stage == 0) {
        if (match.fighters.empty())
            return "car demo: no cars";
        Fighter& fighter = match.fighters[0];
        int best = -1;
        float bestDistance = 0.0f;
        for (std::size_t i = 0; i < match.cars.size(); ++i) {
            if (match.cars[i].wrecked)
                continue;
            const float d = glm::length(match.cars[i].position - fighter.position);
            if (best < 0 || d < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
        }
        if (best < 0)
            return "car demo: no cars";
        const Car& car = match.cars[static_cast<std::size_t>(best)];
        fighter.position = carPoint(car, {car.halfExtents.x + 0.9f, 0.0f, 0.0f});
        fighter.velocity = glm::vec3(0.0f);
        match.enterCar(fighter, best);
        match.carDemoCar = best;
        match.carDemoMode = 1;
        std::snprintf(line, sizeof(line), "car demo: in %s #%d at (%.0f %.0f %.0f), %.0f m away, hp %.0f",
                      car.kind == 1 ? "Police Car" : "Sports Car", best, car.position.x, car.position.y,
                      car.position.z, bestDistance, car.health);
        return line;
    }
    if (match.carDemoCar < 0 || match.carDemoCar >= static_cast<int>(match.cars.size()) || match.fighters.empty())
        return "car demo: no car";
    const int index = match.carDemoCar;
    Fighter& fighter = match.fighters[0];
    Car& car = match.cars[static_cast<std::size_t>(index)];
    if ((stage == 1 || stage == 2) && fighter.car != index) {
        match.carDemoMode = 0;
        return "car demo: not in the car any more (hp " + std::to_string(static_cast<int>(car.health)) + ")";
    }
    if (stage == 1) {
        match.carDemoMode = 2;
        std::snprintf(line, sizeof(line), "car demo: driving %.1f m/s at (%.0f %.0f %.0f) grounded %d, nitro now",
                      car.speed, car.position.x, car.position.y, car.position.z, car.grounded ? 1 : 0);
        return line;
    }
    if (stage == 2) {
        std::snprintf(line, sizeof(line),
                      "car demo: %.1f m/s nitro %.0f at (%.0f %.0f %.0f), getting out and setting it on fire", car.speed,
                      car.nitro, car.position.x, car.position.y, car.position.z);
        match.carDemoMode = 0;
        match.exitCar(fighter);
        fighter.carTimer = 99.0f;
        match.inputFrozen = 1;
        match.damageCar(index, car.health - (car.kind == 1 ? 285.0f : 216.00002f), car.position);
        return line;
    }
    match.damageCar(index, 5000.0f, car.position);
    std::snprintf(line, sizeof(line), "car demo: boom (dead %d), player hp %.0f", car.wrecked ? 1 : 0,
                  fighter.health);
    return line;
}

} // namespace tavrok
