map 3 3
start 1 1
