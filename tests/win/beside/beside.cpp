// A library that lies beside the test programs only, as a planted one would
// lie beside a downloaded program.
extern "C" __declspec(dllexport) int FixerBeside() {
    return 1;
}
