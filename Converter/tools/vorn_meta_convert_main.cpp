// vorn-meta-convert: runs one argument vector on the metadata instance, with the keyboard
// commands on its terminal; the exit status is the run's outcome, 1 when a stop signal ended the
// run early.
#include "Converter/driver/DriverInstance.h"

#include "platform/foundation/StopSignals.h"

int main(int argc, char** argv)
{
    driver::DriverInstance& instance = driver::DriverInstance::metadataInstance();
    instance.setProcessAccess(driver::ProcessAccess::standaloneProgram());
    instance.metaMain(argc, argv, nullptr);
    return instance.state().outcome.exitStatus(platform::StopSignals::received());
}
