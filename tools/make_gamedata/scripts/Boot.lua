-- Runs on the bare state, before any library is open.
UIEnums = {}
