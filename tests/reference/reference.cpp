// Anchor of the reference library; each subsystem's plain versions live in
// files of their own beside it.
