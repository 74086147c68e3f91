// vorn-convert: runs one argument vector on driver instance 0; the exit status is the run's
// outcome, 1 when a stop signal ended the run early.
#include "Converter/driver/DriverInstance.h"

#include "platform/foundation/StopSignals.h"

int main(int argc, char** argv)
{
    driver::DriverInstance& instance = driver::DriverInstance::workSlot(0);
    instance.setProcessAccess(driver::ProcessAccess::standaloneProgram());
    instance.main(0, argc, argv, nullptr);
    return instance.state().outcome.exitStatus(platform::StopSignals::received());
}
