map 6 4
start 1 1
grid
......
.##...
..w..o
......
end
npc 1001 2 2 facing=90 name=Guard
monster 2001 12 4 3
box 3 3 kind=1
mast 5 1 target=2
person 4 1 name=Li dbid=7
tank 5 3 kind=2
area 1 0 0 3 3 Town
