#include "quillmar/driver.h"

int main(int argc, char* argv[]) { return quillmar::RunMain(argc, argv); }
