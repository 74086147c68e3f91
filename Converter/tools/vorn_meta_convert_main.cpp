// vorn-meta-convert: runs one argument vector on the metadata instance, with the keyboard
// commands on its terminal; the result is the exit status.
#include "Converter/driver/DriverInstance.h"

int main(int argc, char** argv)
{
    driver::DriverInstance& instance = driver::DriverInstance::metadataInstance();
    instance.setProcessAccess(driver::ProcessAccess::standaloneProgram());
    return instance.metaMain(argc, argv, nullptr);
}
