// The program's entry: chooses the front end from the command line.
int main() { return 0; }
