// vorn-convert: runs one argument vector on driver instance 0; the result is the exit status.
#include "Converter/driver/DriverInstance.h"

int main(int argc, char** argv)
{
    driver::DriverInstance& instance = driver::DriverInstance::workSlot(0);
    instance.setProcessAccess(driver::ProcessAccess::standaloneProgram());
    const int ret = instance.main(0, argc, argv, nullptr);
    return ret;
}
