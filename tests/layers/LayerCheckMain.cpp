// The program of a layer check (tests/layers/CMakeLists.txt): its worth is in linking, never
// in running.
int main()
{
    return 0;
}
