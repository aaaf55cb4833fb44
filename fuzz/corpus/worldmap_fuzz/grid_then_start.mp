map 4 2
grid
.#..
....
end
start 2 0
