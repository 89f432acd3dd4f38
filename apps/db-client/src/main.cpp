#include <cstdio>

int main() {
    std::puts("Database Client");
    return 0;
}
