#include <string_view>
// placeholder until the resource compiler lands
#include <fstream>
int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-o") { std::ofstream out(argv[i + 1]); }
  return 0;
}
