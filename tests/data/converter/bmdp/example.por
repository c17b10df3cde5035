   3   4EXAMPLE DATA    04/08/91                13:02:53           0   0   5   4
   3   1   2   3   4
AGE     WEIGHT  CITY    SCORE   
   5   1   0  16
  82  82 -40  61
   0   0   0   0
(2F8.2,A4,5X/F6.1)  
   23.50   71.25Oslo     
  -1.5
   **           R o 12345
  12.0
    0.00  -12.00****xxxxx
      
