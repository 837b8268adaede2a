#include <cstdio>

int main()
{
    std::fprintf(stderr, "regsim: the front end is being built\n");
    return 2;
}
