// `tovar --version`: the tool's version and the revision the driver library
// reports for a simulated session.
#include "commands.h"
#include "driver_session.h"

namespace tovarcli {

int runVersion(const char* toolVersion, std::ostream& out, std::ostream& err) {
    out << "tovar " << toolVersion << '\n';
    try {
        // A model named in the DriverSetup needs no device store.
        DriverSession session("", "Simulate=1, DriverSetup=Model:7302");
        ViChar driver[256] = {0};
        ViChar instrument[256] = {0};
        session.check(Tovar_revision_query(session.vi(), driver, instrument), "revision query");
        out << "driver revision: " << driver << '\n';
    } catch (const DriverError& e) {
        err << "tovar: driver revision not available: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace tovarcli
