// write-sample-udl: writes a data-link file for the sample server (used by the run script).
#include <cstdio>
#include <exception>

#include "platform/connect/data_link.h"
#include "platform/connect/init_string.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: write-sample-udl FILE HOST,PORT USER PASSWORD\n");
    return 2;
  }
  try {
    vx::DataLink link;
    link.set("Provider", "SQLOLEDB.1");
    link.set("Persist Security Info", "True");
    link.set("User ID", argv[3]);
    link.set("Password", argv[4]);
    link.set("Initial Catalog", "master");
    link.set("Data Source", argv[2]);
    // Marks the file as ours, so the run script may rewrite it but never a user's own.
    link.set("Application Name", "vortamex2sqlite sample server");
    vx::writeDataLinkFile(argv[1], link);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
