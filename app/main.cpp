#include "app/HVAppMain.h"

int main(int argc, char** argv)
{
    return HVAppMain(argc, argv);
}
