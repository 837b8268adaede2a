#include <cstdio>

int main()
{
    std::fprintf(stderr, "regrelay: the front end is being built\n");
    return 2;
}
