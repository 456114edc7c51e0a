// The empty program that bench/startup.py sets beside elapsed.
int main() { return 0; }
