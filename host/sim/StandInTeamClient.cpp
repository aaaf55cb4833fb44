/*
 * Records each id asked about, then answers from the member set.
 */
#include "host/sim/StandInTeamClient.h"

namespace standin {

bool StandInTeam::isMember(uint32_t personDbId) {
    queries_.push_back(personDbId);
    return members_.count(personDbId) != 0;
}

}  // namespace standin
