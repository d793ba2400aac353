// A child for the process runner's tests: copies each line of its input to its output as it
// comes, and ends at the end of its input; with "deaf", never reads its input and never ends on
// its own (it waits to be killed).
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "deaf") == 0) {
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock<std::mutex> hold(lock);
    never.wait(hold, [] { return false; });
  }
  std::string line;
  while (std::getline(std::cin, line)) std::cout << line << std::endl;
  return 0;
}
