// The service library's sources are added beside this file.
